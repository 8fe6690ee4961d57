// IPS patches: records that overwrite the source's bytes at 3-byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "finish/patch.h"

namespace cartpack {

// The most bytes write_ips writes for a target of target_size bytes.
constexpr std::size_t ips_patch_bound(std::size_t target_size) {
  return target_size + 5 * (target_size / 0xffff) + 32;
}

// Writes the IPS patch that turns source into target into patch. target_shorter when
// target is shorter than source; offset_too_large when target differs from source (or
// grows past it) at 1000000 or later; output_full when patch is too small (never with
// ips_patch_bound(target.size()) bytes). Reads only source and target, writes only patch.
patch_result write_ips(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                       std::span<std::uint8_t> patch);

}  // namespace cartpack
