// The copy search's last resort: a suffix array over the whole plain input, with what each
// suffix shares with the one sorted before it, range minima over those lengths and over
// the starts, and each rank's nearest neighbours with an earlier start. Built once, in
// time linear in the length whatever the data; then a search at p costs a few range
// minima. Internal to the codecs: not an installed header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/codec.h"
#include "codecs/copy_match.h"
#include "codecs/suffix_sort.h"

namespace cartpack {

// Range minima over ranks: blocks of 16 ranks scanned directly, and a table of minima over
// runs of 2^k whole blocks.
constexpr std::size_t block_size = 16;
constexpr std::size_t block_count = buffer_size / block_size;
constexpr int block_levels = 13;  // 2^12 blocks cover a whole block of plain data

struct range_minima {
  std::array<std::uint16_t, buffer_size + block_size> value;  // padded with zeros past the last rank
  std::array<std::array<std::uint16_t, block_count>, block_levels> blocks;
};

struct suffix_index {
  std::array<std::int32_t, buffer_size> order;    // suffix starts in sorted order
  std::array<std::uint32_t, buffer_size> rank;    // inverse of order
  std::array<std::uint32_t, buffer_size> stack;
  std::array<std::uint32_t, buffer_size> before;  // nearest rank before with an earlier start, or none
  std::array<std::uint32_t, buffer_size> after;   // nearest rank after with an earlier start, or none
  // Entry r: what suffix order[r] shares with order[r - 1], capped at 1023 (0 for rank 0).
  range_minima shared;
  // Entry r: order[r], the start itself.
  range_minima start;
  std::size_t blocks_used;
  suffix_sort_area sort_area;
};

// Builds the index over plain (at most buffer_size bytes), whatever it held before.
void build_suffix_index(suffix_index& index, std::span<const std::uint8_t> plain);

// The longest copy at p (p < n) over the index built on n bytes, from the lowest start,
// capped at longest_copy; {0, 0} when it is shorter than shortest_copy or not longer than
// floor.
copy_match search_suffixes(const suffix_index& index, std::size_t n, std::size_t p, std::size_t floor);

}  // namespace cartpack
