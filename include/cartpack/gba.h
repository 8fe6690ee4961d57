// The Game Boy Advance BIOS formats, LZ77 (type 10h) and RL (type 30h): their shared
// header, their decoders (the decoder_fn contract of codec.h), their encoders (the
// original compressor's choices, and the shortest stream) and the workspaces the
// searching encoders take their tables from.
//
// Both formats open with the same 4-byte header, a little-endian 32-bit word:
//   byte 0      type: 10 (LZ77) or 30 (RL), all of it (the low bits are reserved)
//   bytes 1..3  declared size, low byte first: the plain bytes the stream decodes to
// The BIOS wants a stream 4-byte aligned, so a stream is padded with zero bytes to a
// multiple of 4; the padding belongs to the stream (its length counts it) but is never
// read. A stream of 65,536 plain bytes takes at most 73,732 bytes as LZ77 (all literals:
// 8 flag bytes per 64) and 66,052 as RL (literal blocks of 128), header and padding
// included: the room an encoder's caller gives for any input it takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "cartpack/codec.h"

namespace cartpack {

constexpr std::uint8_t gba_lz77_type = 0x10;
constexpr std::uint8_t gba_rl_type = 0x30;
constexpr std::size_t gba_header_size = 4;
constexpr std::size_t gba_stream_alignment = 4;
constexpr std::size_t gba_lz77_max_stream_length = 73732;
constexpr std::size_t gba_rl_max_stream_length = 66052;
static_assert(gba_lz77_max_stream_length == max_stream_size);

struct gba_header {
  std::uint8_t type;
  std::size_t declared_size;  // 0 .. ffffff
};

// The header of a stream, or nullopt when it holds fewer than 4 bytes. For the job that
// names what a decoder refused: the type byte of bad_header, the declared size of an
// output_full that the size itself caused (more than the plain span holds).
inline std::optional<gba_header> read_gba_header(std::span<const std::uint8_t> stream) {
  if (stream.size() < gba_header_size) return std::nullopt;
  return gba_header{stream[0], std::size_t{stream[1]} | std::size_t{stream[2]} << 8 | std::size_t{stream[3]} << 16};
}

// The decoders take a stream whose type byte is exactly the format's (else bad_header,
// before anything else; fewer than 4 bytes with a right type byte is truncated) and
// decode until the output holds the declared size, reading no byte past the last block
// that needs: a declared size of 0 is an empty block. A block that would take the
// output past the declared size is cut there. A declared size over plain.size()
// decodes plain.size() bytes and ends with output_full (the span was full, the stream
// not done). A copy from before the output's start is bad_reference (an LZ77 copy from
// 1 back, which only the WRAM routine takes, is decoded); a stream that ends before the
// size is reached is truncated.
// On ok, stream_length is the bytes read rounded up to a multiple of 4 (the padding
// after the last block, unread and unchecked), but never past stream.size(). On any
// other status it is the offset of the block (or flag byte) that stopped the decoder.
decoder_fn decode_gba_lz77;
decoder_fn decode_gba_rl;

// The LZ77 match search's tables: chains of earlier positions whose first k bytes hash
// alike, for k = 3 to 8, each a table of the latest position per hash and a ring of
// links back over the 4096 positions a copy can reach. Reset by each search that uses
// them; nothing in them outlives a call.
struct gba_lz77_search_tables {
  static constexpr std::size_t key_lengths = 6;  // 3, 4, 5, 6, 7, 8 bytes
  static constexpr std::size_t hash_bits = 13;
  static constexpr std::size_t ring_size = 4096;  // the farthest distance a copy reaches
  std::array<std::array<std::uint16_t, std::size_t{1} << hash_bits>, key_lengths> latest;  // position + 1, 0: none
  std::array<std::array<std::uint16_t, ring_size>, key_lengths> previous;  // by position mod 4096, + 1
};

// What the LZ77 greedy encoder needs besides its spans (about 144 KiB). One per thread.
struct gba_lz77_workspace {
  gba_lz77_search_tables search;
};

// What the LZ77 shortest-stream encoder needs besides its spans (about 660 KiB).
struct gba_lz77_optimal_workspace {
  gba_lz77_search_tables search;
  std::array<std::uint8_t, buffer_size> longest;    // per position: the longest match there, 0 if under 3
  std::array<std::uint16_t, buffer_size> distance;  // and the nearest distance it reaches from
  // Per position q, the fewest stream bytes that code plain[q .. n) after r blocks (mod
  // 8) of the stream are already written: least[q], plus 1 for each r whose bit is set
  // in dearer[q] (the 8 figures differ by at most one flag byte).
  std::array<std::uint32_t, buffer_size + 1> least;
  std::array<std::uint8_t, buffer_size + 1> dearer;
};

// What the RL shortest-stream encoder needs besides its spans (about 580 KiB).
struct gba_rl_optimal_workspace {
  std::array<std::uint32_t, buffer_size + 1> cost;         // fewest block bytes for plain[q .. n)
  std::array<std::uint32_t, buffer_size + 1> literal_key;  // q + cost[q]
  std::array<std::uint8_t, buffer_size> block;             // per position: the flag byte of its block
  std::array<std::uint16_t, 256> literal_slots;
  std::array<std::uint16_t, 256> run_slots;
};

// Every table any GBA encoder takes, for a caller that runs them all (about 1.4 MB): the
// tool keeps one among its buffers, and the format table's encoders take it.
struct gba_workspace {
  gba_lz77_workspace lz77;
  gba_lz77_optimal_workspace lz77_optimal;
  gba_rl_optimal_workspace rl_optimal;
};

// The encoders take at most buffer_size plain bytes (input_too_long otherwise, before
// anything else) and stop with output_full, nothing in the stream span to be used,
// when the stream would pass its span; a span of the format's max stream length always
// holds it. They write the header, the blocks, and zero padding to a multiple of 4; an
// empty input is the header alone. Same input, same bytes, whatever the workspace held.

// LZ77 as the original compressor wrote it: at each position the longest match of 3
// to 18 bytes from 2 to 4096 bytes back (never 1 back, which the VRAM routine cannot
// read; a match may run into the bytes it produces), the nearest among equally long
// ones, becomes a copy; with none, the byte is a literal. Flags bits the last group
// does not use are 0.
encode_result encode_gba_lz77(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                              gba_lz77_workspace& work);

// The shortest LZ77 stream the VRAM routine reads back: the fewest literal bytes, copy
// bytes and flag bytes (before the padding) over every choice of literals and copies of
// 3 to 18 bytes from 2 to 4096 back. Of equally short streams: at each block the
// literal, then the shortest copy; a copy shorter than the longest match at its
// position comes from that match's distance.
encode_result encode_gba_lz77_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                      gba_lz77_optimal_workspace& work);

// RL by its own rules, which give the public RL compressor's streams on every case
// tried: a run of 3 or more equal bytes (at most 130, the rest measured afresh) is a run
// block; other bytes gather into literal blocks of at most 128, written out when a run
// starts, when 128 are gathered, or at the end.
encoder_fn encode_gba_rl;

// The shortest RL stream: the fewest block bytes over every choice of literal blocks of
// 1 to 128 bytes and runs of 3 to 130. Of equally short streams: at each block the
// literal, then the shorter block.
encode_result encode_gba_rl_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                    gba_rl_optimal_workspace& work);

}  // namespace cartpack
