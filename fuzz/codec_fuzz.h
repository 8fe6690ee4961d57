// The three fuzz bodies every format gets, by its name in the format table:
// - decode: arbitrary bytes as a stream stay in bounds, into a whole block and into a
//   short output span, and the short one gives the same good prefix (decode only: fast);
// - re-encode: when arbitrary bytes decode, re-encoding the output and decoding again
//   gives the same bytes;
// - round trip: arbitrary bytes as plain data encode and decode back to themselves.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "cartpack/format_table.h"
#include "support/workspace.h"

namespace cartpack::fuzz {

inline std::array<std::uint8_t, buffer_size> plain_a;
inline std::array<std::uint8_t, buffer_size> plain_b;
inline std::array<std::uint8_t, buffer_size> stream_a;

inline const codec_format& format_named(std::string_view name) {
  const codec_format* const format = find_format(name);
  if (format == nullptr) std::abort();
  return *format;
}

// Encodes plain, decodes the stream and checks both agree with plain; false when the
// encoder refuses the input (a length it cannot take, a stream too long for a block).
inline bool round_trip(const codec_format& format, std::span<const std::uint8_t> plain) {
  const encode_result encoded = format.encode(plain, stream_a, test::workspace());
  if (encoded.status != codec_status::ok) return false;
  if (encoded.stream_length > stream_a.size()) std::abort();
  const decode_result decoded = format.decode(std::span(stream_a).first(encoded.stream_length), plain_b);
  if (decoded.status != codec_status::ok) std::abort();
  if (decoded.stream_length != encoded.stream_length) std::abort();
  if (decoded.decoded_length < plain.size()) std::abort();
  if (!std::equal(plain.begin(), plain.end(), plain_b.begin())) std::abort();
  return true;
}

inline int decode_body(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const codec_format& format = format_named(name);
  const std::span<const std::uint8_t> stream(data, size);
  // Leftovers of an earlier call must never show through.
  plain_a.fill(0xa5);
  const decode_result decoded = format.decode(stream, plain_a);
  if (decoded.decoded_length > plain_a.size() || decoded.stream_length > size) std::abort();
  if (decoded.decoded_length % format.plain_multiple != 0) std::abort();  // whole groups only
  // A short output span: the decoder stops at its end with the same good prefix.
  const std::size_t short_length = size % 97;
  plain_b.fill(0x5a);
  const decode_result cut = format.decode(stream, std::span(plain_b).first(short_length));
  if (cut.decoded_length > short_length || cut.stream_length > size) std::abort();
  if (cut.decoded_length > decoded.decoded_length) std::abort();
  if (!std::equal(plain_b.begin(), plain_b.begin() + static_cast<std::ptrdiff_t>(cut.decoded_length), plain_a.begin())) {
    std::abort();
  }
  return 0;
}

inline int reencode_body(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const codec_format& format = format_named(name);
  const decode_result decoded = format.decode(std::span(data, size), plain_a);
  if (decoded.status == codec_status::ok) {
    round_trip(format, std::span(plain_a).first(decoded.decoded_length));
  }
  return 0;
}

inline int round_trip_body(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const codec_format& format = format_named(name);
  // Cut to what the format takes, so most inputs reach the encoder's real work.
  std::size_t length = std::min({size, buffer_size, format.max_plain_length});
  length -= length % format.plain_multiple;
  round_trip(format, std::span(data, length));
  return 0;
}

}  // namespace cartpack::fuzz
