// The two patch writers on arbitrary pairs: the input is split into a source and a
// target, the patch written, applied by the plain applier, and compared with the target.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "finish/patch.h"
#include "finish/patch_appliers.h"

namespace cartpack::fuzz {

struct patch_pair {
  std::vector<std::uint8_t> source;
  std::vector<std::uint8_t> target;
};

// Byte 0, top bit clear: split at the 16-bit number in bytes 0 and 1, so the target is
// free. Top bit set: the target is the source with the rest written over it at that
// number, so most pairs are close, as real patches are (and some grow).
inline patch_pair split(const std::uint8_t* data, std::size_t size) {
  patch_pair pair;
  if (size < 2) return pair;
  const std::size_t number = std::size_t{data[0] & 0x7fu} << 8 | data[1];
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  if ((data[0] & 0x80) == 0) {
    const std::size_t cut = number % (rest.size() + 1);
    pair.source.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut));
    pair.target.assign(rest.begin() + static_cast<std::ptrdiff_t>(cut), rest.end());
    return pair;
  }
  const std::size_t half = rest.size() / 2;
  pair.source.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(half));
  pair.target = pair.source;
  const std::size_t at = number % (half + 1);
  const auto over = rest.subspan(half);
  if (pair.target.size() < at + over.size()) pair.target.resize(at + over.size());
  for (std::size_t k = 0; k < over.size(); ++k) pair.target[at + k] = over[k];
  return pair;
}

using patch_writer = patch_result(std::span<const std::uint8_t>, std::span<const std::uint8_t>, std::span<std::uint8_t>);
using patch_applier = test::applied_patch(std::span<const std::uint8_t>, std::span<const std::uint8_t>);

// Writes into a span of exactly bound bytes (so ASan sees any write past it), checks the
// patch applies back to target, then that one byte less room is output_full.
inline void check_patch(const patch_pair& pair, std::size_t bound, patch_writer write, patch_applier apply) {
  std::vector<std::uint8_t> patch(bound);
  const patch_result result = write(pair.source, pair.target, patch);
  // The bound is the writer's promise: output_full within it is a defect.
  if (result.status == patch_status::output_full) std::abort();
  if (result.status != patch_status::ok) return;
  if (result.patch_length > bound) std::abort();
  patch.resize(result.patch_length);
  const test::applied_patch applied = apply(pair.source, patch);
  if (!applied.error.empty() || applied.target != pair.target) std::abort();
  std::vector<std::uint8_t> short_patch(result.patch_length - 1);
  if (write(pair.source, pair.target, short_patch).status != patch_status::output_full) std::abort();
}

}  // namespace cartpack::fuzz
