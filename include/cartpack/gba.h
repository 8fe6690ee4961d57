// The Game Boy Advance BIOS formats, LZ77 (type 10h) and RL (type 30h): their shared
// header, their decoders (the decoder_fn contract of codec.h), their encoders (the
// original compressor's choices, and the shortest stream, each laying its tables over the
// caller's encoder_workspace).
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
encoder_fn encode_gba_lz77;

// The shortest LZ77 stream the VRAM routine reads back: the fewest literal bytes, copy
// bytes and flag bytes (before the padding) over every choice of literals and copies of
// 3 to 18 bytes from 2 to 4096 back. Of equally short streams: at each block the
// literal, then the shortest copy; a copy shorter than the longest match at its
// position comes from that match's distance.
encoder_fn encode_gba_lz77_optimal;

// RL by its own rules, which give the public RL compressor's streams on every case
// tried: a run of 3 or more equal bytes (at most 130, the rest measured afresh) is a run
// block; other bytes gather into literal blocks of at most 128, written out when a run
// starts, when 128 are gathered, or at the end.
encoder_fn encode_gba_rl;

// The shortest RL stream: the fewest block bytes over every choice of literal blocks of
// 1 to 128 bytes and runs of 3 to 130. Of equally short streams: at each block the
// literal, then the shorter block.
encoder_fn encode_gba_rl_optimal;

}  // namespace cartpack
