// GBA BIOS LZ77 (type 10h): the 4-byte header of gba.h, then blocks in groups of eight,
// each group opened by a flag byte read from bit 7 down, one bit per block:
//   0  literal  one byte follows, copied as it is
//   1  copy     b0 b1 follow -> (b0 >> 4) + 3 bytes (3..18), one by one from
//               ((b0 & 0f) << 8 | b1) + 1 bytes back (1..4096); a copy may overlap itself
// Decoding ends when the output holds the declared size, wherever that falls in a
// group; the flag bits left and the zero padding to a multiple of 4 are never read.
#include <algorithm>

#include "cartpack/codec.h"
#include "cartpack/gba.h"
#include "codecs/gba_frame.h"
#include "codecs/gba_lz77_search.h"
#include "codecs/gba_workspace.h"

namespace cartpack {

decode_result decode_gba_lz77(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  const gba_opening opening = open_gba_stream(stream, gba_lz77_type);
  if (opening.status != codec_status::ok) return {opening.status, 0, 0, 0};
  const std::size_t declared = opening.declared_size;
  std::size_t i = gba_header_size;
  std::size_t o = 0;
  std::uint8_t flags = 0;
  unsigned blocks_left = 0;  // in the group whose flags are held
  while (o < declared) {
    if (o == plain.size()) return {codec_status::output_full, o, i, 0};
    if (blocks_left == 0) {
      if (i == stream.size()) return {codec_status::truncated, o, i, 0};
      flags = stream[i++];
      blocks_left = 8;
    }
    const bool copy = (flags & 0x80) != 0;
    flags = static_cast<std::uint8_t>(flags << 1);
    --blocks_left;

    if (!copy) {
      if (i == stream.size()) return {codec_status::truncated, o, i, 0};
      plain[o++] = stream[i++];
      continue;
    }
    if (stream.size() - i < 2) return {codec_status::truncated, o, i, 0};
    const std::size_t count = (stream[i] >> 4) + std::size_t{3};
    const std::size_t distance = (std::size_t{stream[i] & 0x0fu} << 8 | stream[i + 1]) + 1;
    if (distance > o) return {codec_status::bad_reference, o, i, 0};
    // Cut at the declared size, then at the end of the span.
    const std::size_t wanted = std::min(count, declared - o);
    const std::size_t written = std::min(wanted, plain.size() - o);
    if (distance >= written) {
      // Source and destination apart: one block copy is the same as byte by byte.
      std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(o - distance), written,
                  plain.begin() + static_cast<std::ptrdiff_t>(o));
    } else {
      for (std::size_t k = 0; k < written; ++k) plain[o + k] = plain[o + k - distance];
    }
    o += written;
    if (written < wanted) return {codec_status::output_full, o, i, 0};
    i += 2;
  }
  return {codec_status::ok, o, padded_stream_length(i, stream.size()), 0};
}

namespace {

constexpr std::size_t group_size = 8;

}  // namespace

// The original compressor's choices, block by block: the longest match at p (3 to 18
// bytes, 2 to 4096 back, the nearest among equally long ones) is a copy, anything
// shorter leaves a literal. No lookahead: the next block starts where this one ends.
encode_result encode_gba_lz77_in(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                 gba_lz77_workspace& work) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  if (stream.size() < gba_header_size) return {codec_status::output_full, 0};
  gba_lz77_search search(plain, work.search);

  std::size_t p = 0;
  std::size_t o = gba_header_size;
  while (p < n) {
    if (stream.size() - o < 1) return {codec_status::output_full, o};
    const std::size_t flags_at = o++;
    std::uint8_t flags = 0;
    for (std::size_t block = 0; block < group_size && p < n; ++block) {
      const gba_match match = search.longest_at(p);
      if (match.length == 0) {
        if (stream.size() - o < 1) return {codec_status::output_full, o};
        stream[o++] = plain[p++];
        continue;
      }
      if (stream.size() - o < 2) return {codec_status::output_full, o};
      const std::size_t back = match.distance - 1;
      stream[o] = static_cast<std::uint8_t>((match.length - 3) << 4 | back >> 8);
      stream[o + 1] = static_cast<std::uint8_t>(back & 0xff);
      o += 2;
      p += match.length;
      flags = static_cast<std::uint8_t>(flags | 0x80u >> block);
    }
    stream[flags_at] = flags;
  }
  return finish_gba_stream(stream, o, gba_lz77_type, n);
}

encode_result encode_gba_lz77(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                              encoder_workspace& work) {
  return encode_gba_lz77_in(plain, stream, own_tables<gba_workspace, gba_workspace_bytes>(work).lz77);
}

}  // namespace cartpack
