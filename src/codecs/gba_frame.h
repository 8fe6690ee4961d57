// The frame both GBA BIOS formats share: the header the decoders check and the
// encoders write, and the padding to a multiple of 4 after the last block. Internal to
// the codecs: not an installed header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/codec.h"
#include "cartpack/gba.h"

namespace cartpack {

// How a decode starts: bad_header unless the type byte is exactly the format's, then
// truncated when the header is cut short; ok with the declared size otherwise.
struct gba_opening {
  codec_status status;
  std::size_t declared_size;
};

inline gba_opening open_gba_stream(std::span<const std::uint8_t> stream, std::uint8_t type) {
  if (!stream.empty() && stream[0] != type) return {codec_status::bad_header, 0};
  const std::optional<gba_header> header = read_gba_header(stream);
  if (!header) return {codec_status::truncated, 0};
  return {codec_status::ok, header->declared_size};
}

// The length of a stream whose blocks end at read: up to the next multiple of 4, as far
// as the stream span reaches.
inline std::size_t padded_stream_length(std::size_t read, std::size_t stream_size) {
  const std::size_t padded = (read + gba_stream_alignment - 1) / gba_stream_alignment * gba_stream_alignment;
  return std::min(padded, stream_size);
}

// Ends a stream whose blocks fill stream[4 .. o): zero bytes up to a multiple of 4, then
// the header for plain_length bytes. output_full when the padding does not fit.
inline encode_result finish_gba_stream(std::span<std::uint8_t> stream, std::size_t o, std::uint8_t type,
                                       std::size_t plain_length) {
  const std::size_t length = (o + gba_stream_alignment - 1) / gba_stream_alignment * gba_stream_alignment;
  if (stream.size() < length) return {codec_status::output_full, o};
  std::fill(stream.begin() + static_cast<std::ptrdiff_t>(o), stream.begin() + static_cast<std::ptrdiff_t>(length),
            std::uint8_t{0});
  stream[0] = type;
  stream[1] = static_cast<std::uint8_t>(plain_length & 0xff);
  stream[2] = static_cast<std::uint8_t>(plain_length >> 8 & 0xff);
  stream[3] = static_cast<std::uint8_t>(plain_length >> 16 & 0xff);
  return {codec_status::ok, length};
}

}  // namespace cartpack
