// BPS patches: the target rebuilt from reads and copies of the source and of itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "finish/patch.h"

namespace cartpack {

// The most sizes write_bps takes: 2^32 - 1 bytes of source or target.
constexpr std::size_t bps_max_size = 0xffffffff;

// Bytes a BPS number takes (see bps.cpp).
constexpr std::size_t bps_number_length(std::uint64_t value) {
  std::size_t length = 1;
  while (value >= 0x80) {
    value = (value >> 7) - 1;
    ++length;
  }
  return length;
}

// The most bytes write_bps writes for these sizes: the head, every target byte as a
// target read at worst, one action head and the three CRC32s.
constexpr std::size_t bps_patch_bound(std::size_t source_size, std::size_t target_size) {
  return 4 + bps_number_length(source_size) + bps_number_length(target_size) + 1 + target_size + 5 + 12;
}

// Writes the BPS patch that turns source into target into patch: input_too_large when a
// size passes bps_max_size, output_full when patch is too small (never with
// bps_patch_bound bytes). Uses the unit's static match index (about 32 MiB, reset at each
// call), so it is not to be called from two threads at once. Reads only source and
// target, writes only patch.
patch_result write_bps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                       std::span<std::uint8_t> patch);

// The CRC32 (reflected, polynomial edb88320) BPS and zip use.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace cartpack
