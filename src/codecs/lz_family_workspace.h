// How the LZ family's encoders lay their tables out in the caller's encoder_workspace.
// Internal to the codecs: not an installed header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cartpack/codec.h"
#include "codecs/workspace.h"

namespace cartpack {

// The encoders' working memory: a suffix sort over the plain bytes and up to two transformed
// copies of them, the longest copy of every kind at every position, and the tables of the
// shortest-stream parse, laid out in the caller's encoder_workspace; nothing in it is read
// before a call writes it, so whatever rested there will do.
constexpr std::size_t lz_text_capacity = 3 * buffer_size;
constexpr std::size_t lz_block_size = 32;  // ranks per block of the range minima
constexpr std::size_t lz_block_count = lz_text_capacity / lz_block_size;
constexpr std::size_t lz_block_levels = 13;  // 2^12 blocks cover every rank
constexpr std::size_t lz_match_kinds = 6;    // LZ3: three copies, each near and far

// A set of ranks with the nearest member below and above any rank: a bit per rank, a bit
// per word of them, and a bit per word of those.
struct lz_rank_set {
  std::array<std::uint64_t, lz_text_capacity / 64> words;
  std::array<std::uint64_t, lz_text_capacity / 4096> groups;
  std::uint64_t top;
};

struct lz_family_workspace {
  // The text whose suffixes are sorted: the plain bytes, then the transformed copies the
  // format's commands read from. order lists the suffixes' starts in sorted order, rank
  // is its inverse, common[r] is what the suffixes at ranks r - 1 and r share (at most
  // lz_longest_count), and the rest of this group answers the least of common over any
  // range: minima from each block's start, to each block's end, and over runs of blocks.
  std::array<std::uint8_t, lz_text_capacity> text;
  std::array<std::int32_t, lz_text_capacity> order;
  std::array<std::int32_t, lz_text_capacity> rank;
  std::array<std::uint16_t, lz_text_capacity> common;
  std::array<std::uint16_t, lz_text_capacity> common_from_block_start;
  std::array<std::uint16_t, lz_text_capacity> common_to_block_end;
  std::array<std::array<std::uint16_t, lz_block_count>, lz_block_levels> common_over_blocks;
  std::array<std::int32_t, 2 * lz_text_capacity + 512> sort_scratch;
  std::array<std::uint8_t, 2 * lz_text_capacity> sort_types;

  // Per kind of copy: the sources it may read at the position swept, and the longest copy
  // of that kind at every position.
  std::array<lz_rank_set, lz_match_kinds> sources;
  std::array<std::array<std::uint16_t, buffer_size>, lz_match_kinds> longest;

  // The parse, from the end back: the fewest stream bytes for plain[q ..), q + that, the
  // window minima over both, and the chunk chosen at every position.
  std::array<std::uint32_t, buffer_size + 1> cost;
  std::array<std::uint32_t, buffer_size + 1> literal_key;
  std::array<std::uint32_t, buffer_size + 1> cost_stack;
  std::array<std::array<std::uint32_t, buffer_size / 2 + 1>, 2> pair_stacks;  // by parity
  std::array<std::uint16_t, 64> short_literal_slots;
  std::array<std::uint16_t, 2048> long_literal_slots;
  std::array<std::uint8_t, buffer_size> chunk_kind;
  std::array<std::uint16_t, buffer_size> chunk_length;

  // The copies written: where each reads from, and the work of finding the lowest address
  // (which takes order and sort_scratch over once the index is spent).
  std::array<std::uint16_t, buffer_size> chunk_source;
  std::array<std::int32_t, buffer_size> copy_starts;  // chunk starts, by count
  std::array<std::int32_t, 2 * (1024 + 2)> count_starts;
  std::array<std::array<std::uint16_t, lz_text_capacity>, 3> lowest_source;  // per part of the text
};

static_assert(fits_after<lz_family_workspace>(0, lz_family_workspace_bytes));

}  // namespace cartpack
