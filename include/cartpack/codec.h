// The contract every format follows: a decoder turns the stream bytes it is given
// into plain bytes, an encoder turns plain bytes into a stream. Both are pure
// functions over spans: no files, no printing, no heap, no exceptions, no globals
// read or written, and the same input always gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cartpack {

// The most plain bytes any format handles in one call, and the most stream bytes of
// every format but the GBA BIOS ones (whose streams of a whole block run longer).
constexpr std::size_t buffer_size = 65536;
// The longest stream of any format: GBA LZ77's for 65,536 plain bytes that match
// nowhere (a header, 8,192 flag bytes and every byte a literal).
constexpr std::size_t max_stream_size = 73732;

enum class codec_status {
  ok,
  truncated,       // decoder: a token needs a stream byte past the end of the stream span
  output_full,     // decoder: output would pass the plain span; encoder: the stream would pass its span
  bad_reference,   // decoder: a copy reaches before the start of the output
  bad_length,      // encoder: the plain length is not a whole number of the format's groups
  input_too_long,  // encoder: the plain length does not fit the format's count field
  bad_header,      // decoder: the header's type byte is not the format's (the GBA BIOS formats)
};

// On any status the lengths say how far the decoder got: decoded_length bytes of
// the output are good, and stream_length stream bytes were taken (for ok, every
// byte up to and including the end marker or the last counted token).
struct decode_result {
  codec_status status;
  std::size_t decoded_length;
  std::size_t stream_length;
  std::size_t pointer_codes;  // gyruss only: VRAM pointer codes passed over
};

// stream_length is every byte written; on a status other than ok nothing in the
// stream span is to be used.
struct encode_result {
  codec_status status;
  std::size_t stream_length;
};

// A decoder reads only stream[0 .. stream.size()) and writes only plain[0 .. plain.size()).
// Bytes of plain that this call has not written read as zero to its copy tokens,
// never as what the span held before.
using decoder_fn = decode_result(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain);
// An encoder reads only plain and writes only stream; it stops with output_full
// before passing the end of stream. Every encoder refuses with input_too_long, before
// anything else, a plain length its format cannot count: more than buffer_size bytes,
// or more than the format's own limit below (oni2).
using encoder_fn = encode_result(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream);

// Default format: literal, run, pattern and copy tokens, a greedy encoder whose copy
// search is exact (the longest copy up to 1023 bytes, ties to the lowest start).
decoder_fn decode_default;
encoder_fn encode_default;
// The shortest stream the format allows for the plain bytes (not the original
// compressor's): tokens of every kind and count the decoder reads alike whatever memory
// holds, found by a shortest-path parse. Same refusals as encode_default.
encoder_fn encode_default_optimal;

// gb: a count of token bytes, literals and copies from up to 255 back. The encoder
// refuses with output_full a stream longer than its span or than the count can say.
decoder_fn decode_gb;
encoder_fn encode_gb;
// The shortest stream: literals and copies of 1 to 127 bytes, from 1 to 255 back. Never
// longer than all literals; output_full as encode_gb.
encoder_fn encode_gb_optimal;

// Run-length formats: one token loop, two sets of rules.
decoder_fn decode_rampart;
encoder_fn encode_rampart;
decoder_fn decode_gyruss;
encoder_fn encode_gyruss;
// The shortest streams: runs of 1 to the format's longest, literals of 1 to 126 bytes
// (rampart's 256-byte literal too; never gyruss's pointer code). input_too_long above
// buffer_size.
encoder_fn encode_rampart_optimal;
encoder_fn encode_gyruss_optimal;

// oni2: a 16-bit count, then pair codes of 1 or 5 bits over 2-byte groups. The count
// holds twice the plain length, so the encoder takes at most 32,767 bytes.
constexpr std::size_t oni2_max_plain_length = 32767;
decoder_fn decode_oni2;
encoder_fn encode_oni2;
// The shortest stream: as encode_oni2, but a first pair code of (0, 0) is a repeat, as the
// decoder starts from (0, 0).
encoder_fn encode_oni2_optimal;

// sprite: a mask and a common byte per group of 8, then the bytes that differ. The
// encoder takes only whole groups (bad_length otherwise).
constexpr std::size_t sprite_group_size = 8;
decoder_fn decode_sprite;
encoder_fn encode_sprite;  // already the shortest stream: one record per group, the fewest bytes stored
// nametable: 32-byte groups of 16-bit words, repeated values as masks. The encoder takes
// only whole groups (bad_length otherwise); the decoder writes every word of each group.
constexpr std::size_t nametable_group_size = 32;
decoder_fn decode_nametable;
encoder_fn encode_nametable;  // already the shortest stream (a value held twice costs 4 bytes either way)

}  // namespace cartpack
