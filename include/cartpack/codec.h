// The contract every format follows: a decoder turns the stream bytes it is given
// into plain bytes, an encoder turns plain bytes into a stream. Both are functions
// over spans: no files, no printing, no heap, no exceptions, no globals or static
// tables read or written, and the same input always gives the same bytes. An encoder
// builds its indexes in an encoder_workspace its caller passes, so any number of threads
// may call the library at once, each encoding with a workspace of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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
  bad_reference,   // decoder: a copy reaches before the start of the output (the LZ family: or at or past the bytes written)
  bad_length,      // encoder: the plain length is not a whole number of the format's groups
  input_too_long,  // encoder: the plain length does not fit the format's count field
  bad_header,      // decoder: the header's type byte is not the format's (the GBA BIOS formats)
};

// On any status the lengths say how far the decoder got: decoded_length bytes of
// the output are good, and stream_length stream bytes were taken (for ok, every
// byte up to and including the end marker or the last counted token). Output bytes past
// decoded_length are no part of the result: a decoder may have written scratch there.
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

// Bytes of tables every encoder's fit in. The largest, the LZ family's, take about 8.5 MiB:
// a suffix sort over the plain bytes and their transformed copies, and the parse's costs.
constexpr std::size_t encoder_workspace_size = std::size_t{9} << 20;

// The room an encoder builds its tables in: hash chains, a suffix array, a parse's costs.
// One workspace serves every encoder of every format, one call at a time: a thread that
// encodes needs its own, and two calls at once must never share one. Nothing in it carries
// from one call to the next as far as the streams go: the same input gives the same bytes
// whatever ran in the workspace before. Construction costs nothing (the tables are not
// cleared), so it may be a static object, a member, or come from make_encoder_workspace.
struct encoder_workspace {
  constexpr encoder_workspace() noexcept {}
  encoder_workspace(const encoder_workspace&) = delete;
  encoder_workspace& operator=(const encoder_workspace&) = delete;

  alignas(64) std::byte tables[encoder_workspace_size];
  // The library's own: which tables rest at the start in the state they begin from, so
  // the next call need not clear them (0: none). Set by the encoders; leave it alone.
  std::uint32_t resting_layout = 0;
};

// A workspace on the heap, for a library user who keeps one per thread or per call;
// nullptr when there is not that much memory. The tool itself owns a static one instead.
inline std::unique_ptr<encoder_workspace> make_encoder_workspace() {
  return std::unique_ptr<encoder_workspace>(new (std::nothrow) encoder_workspace);
}

// A decoder reads only stream[0 .. stream.size()) and writes only plain[0 .. plain.size()).
// Bytes of plain that this call has not written read as zero to its copy tokens,
// never as what the span held before.
using decoder_fn = decode_result(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain);
// An encoder reads only plain and writes only stream, and works in work's tables only
// (the encoders of sprite, nametable, oni2 and the greedy run-length ones need none and
// leave it as it was); it stops with output_full before passing the end of stream.
// Every encoder refuses with input_too_long, before anything else, a plain length its
// format cannot count: more than buffer_size bytes, or more than the format's own limit
// below (oni2).
using encoder_fn = encode_result(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                 encoder_workspace& work);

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
