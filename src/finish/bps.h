// BPS patches: the target rebuilt from reads and copies of the source and of itself.
#pragma once

#include <array>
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

// The writer's match indexes, 32 MiB in all. Per bucket of a 4-byte hash the last 4
// positions seen, newest first, as position + 1 (0 is empty): 16 MiB over the source, 8
// MiB over the target. And one position per bucket of a 32-byte hash, for every 8th
// source position, so that a long match is found wherever it lies (8 MiB). Only the part
// a call uses is cleared, at its start, so a workspace needs no clearing of its own; one
// call at a time uses it.
constexpr std::size_t bps_index_ways = 4;
constexpr unsigned bps_source_bucket_bits = 20;
constexpr unsigned bps_target_bucket_bits = 19;
constexpr unsigned bps_long_bucket_bits = 21;
struct bps_workspace {
  std::array<std::uint32_t, (std::size_t{1} << bps_source_bucket_bits) * bps_index_ways> source_index;
  std::array<std::uint32_t, (std::size_t{1} << bps_target_bucket_bits) * bps_index_ways> target_index;
  std::array<std::uint32_t, std::size_t{1} << bps_long_bucket_bits> long_index;
};

// Writes the BPS patch that turns source into target into patch: input_too_large when a
// size passes bps_max_size, output_full when patch is too small (never with
// bps_patch_bound bytes). Builds its indexes in work, so calls with workspaces of their
// own may run in any number of threads at once. Reads only source and target, writes
// only patch and work.
patch_result write_bps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                       std::span<std::uint8_t> patch, bps_workspace& work);

// The CRC32 (reflected, polynomial edb88320) BPS and zip use.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace cartpack
