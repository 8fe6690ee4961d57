// The Nintendo 3-bit command family (LZ1, LZ2, LZ3, LZ5) and HAL Laboratory's member of
// it: decoders that read the streams as the games' routines do, and encoders that write the
// shortest stream each format allows. The layouts are in doc/formats.md (and, as the
// codecs read them, in src/codecs/lz_family_table.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/codec.h"

namespace cartpack {

// A decoder reads headers until the end marker ff; it writes at most buffer_size bytes
// (output_full past that or past plain, with the good prefix). A stream that ends before
// its end marker is truncated; a copy that would read any byte before the output's start
// or at or past the current output position is bad_reference (a forward copy that starts
// before the current position and runs into the bytes it writes repeats them, byte by byte).
// On a failure decoded_length is the output before the chunk at fault, and stream_length
// the place of that chunk's header.
decoder_fn decode_lz1;  // A Link to the Past's graphics, Super Mario World (Japan)
decoder_fn decode_lz2;  // Super Mario World, Yoshi's Island
decoder_fn decode_lz3;  // Pokemon Gold, Silver and Crystal
decoder_fn decode_lz5;  // Super Metroid, Super Mario Kart
decoder_fn decode_hal;  // EarthBound, Kirby Super Star and other HAL Laboratory games

// The encoders' working memory: a suffix sort over the plain bytes and up to two transformed
// copies of them, the longest copy of every kind at every position, and the tables of the
// shortest-stream parse. Owned by the caller (about 9 MiB: keep one per thread, or make one
// per call); nothing in it is read before a call writes it, so any value will do.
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

// Each encoder writes the shortest stream its format allows for plain: no stream of fewer
// bytes, made of the format's commands and ending with ff, decodes to the same bytes. It
// never writes the undocumented commands (LZ5's command 7 is a real one), a copy whose
// source reaches past the bytes already written, or a count above 1024 (768 for LZ5's
// command 7). Of the shortest streams it writes the one whose first chunk comes first in
// this order, then the second, and so on: the lower command number; for LZ3 the relative
// address before the absolute one; then the fewer plain bytes covered. A copy reads from the
// lowest address that gives its bytes, or for a relative one the nearest distance.
// input_too_long above buffer_size bytes; output_full, with nothing written, when stream is
// shorter than the stream. LZ3's absolute addresses reach only the first 32 KiB; past it
// its relative copies and fills serve.
encode_result encode_lz1(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, lz_family_workspace& work);
encode_result encode_lz2(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, lz_family_workspace& work);
encode_result encode_lz3(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, lz_family_workspace& work);
encode_result encode_lz5(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, lz_family_workspace& work);
encode_result encode_hal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, lz_family_workspace& work);

}  // namespace cartpack
