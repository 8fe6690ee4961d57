// Applying IPS and BPS patches: the target a patch makes of a source, checked as its
// format allows (BPS carries the CRC32s of its source, its target and itself), with a
// status that says what is wrong with a patch that does not fit the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cartpack {

enum class apply_status {
  ok,
  not_a_patch,      // no "PATCH" (IPS) or "BPS1" (BPS) at the start
  truncated,        // the patch ends inside a record, an action or before its end
  wrong_source,     // BPS: the source's size or CRC32 is not the one the patch was made for
  bad_reference,    // BPS: a copy reaches outside the source or the target written so far
  damaged,          // BPS: the patch's own CRC32, or the target's, does not hold
  target_too_large, // the target would not fit the span given for it
};

struct apply_result {
  apply_status status;
  std::size_t target_length;   // bytes of target made (ok), or the size the patch asks for (target_too_large)
  std::size_t patch_offset;    // where in the patch the fault lies
  std::uint32_t expected_crc;  // wrong_source, damaged: the CRC32 the patch names
  std::uint32_t actual_crc;    // and the one found
};

// The room target must have for a patch applied to a source of source_size bytes, in
// target_length: the size its head names (BPS), the farthest its records or the source
// reach (IPS, whose target may then be cut shorter); the status says when it cannot be told.
apply_result patch_target_size(std::span<const std::uint8_t> patch, std::size_t source_size);

// Makes the target into target (with the room patch_target_size names): reads only
// source and patch, writes only target. IPS: records write over a copy of the source (a
// run record too), a file grows where a record passes its end, and a three-byte size
// after "EOF" cuts the target to it.
apply_result apply_ips(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
                       std::span<std::uint8_t> target);
apply_result apply_bps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
                       std::span<std::uint8_t> target);

}  // namespace cartpack
