// The four fuzz bodies every member of the LZ family gets:
// - decode: arbitrary bytes as a stream stay in bounds, into a whole block and into a
//   short output span, and the short one gives the same good prefix;
// - re-encode: when arbitrary bytes decode, re-encoding the output and decoding again
//   gives the same bytes, in a stream no longer than the one decoded;
// - round trip: arbitrary bytes as plain data encode and decode back to themselves;
// - shortest: on inputs of up to 256 bytes (the first byte, 80 or more, folds the rest onto
//   an alphabet of 1 to 8 letters, dense with fills and copies) the stream is the plain
//   dynamic program's, byte for byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "cartpack/lz_family.h"
#include "reference/lz_family_reference.h"
#include "support/workspace.h"

namespace cartpack::fuzz {

struct lz_member_codec {
  decoder_fn* decode;
  encoder_fn* encode;
  test::lz_member member;
};

inline constexpr lz_member_codec lz1{decode_lz1, encode_lz1, test::lz_member::lz1};
inline constexpr lz_member_codec lz2{decode_lz2, encode_lz2, test::lz_member::lz2};
inline constexpr lz_member_codec lz3{decode_lz3, encode_lz3, test::lz_member::lz3};
inline constexpr lz_member_codec lz5{decode_lz5, encode_lz5, test::lz_member::lz5};
inline constexpr lz_member_codec hal{decode_hal, encode_hal, test::lz_member::hal};

inline std::array<std::uint8_t, buffer_size> lz_plain_a;
inline std::array<std::uint8_t, buffer_size> lz_plain_b;
inline std::array<std::uint8_t, 2 * buffer_size> lz_stream;

// Encodes plain, decodes the stream and checks both agree with plain; the stream's length.
inline std::size_t lz_round_trip(const lz_member_codec& codec, std::span<const std::uint8_t> plain) {
  const encode_result encoded = codec.encode(plain, lz_stream, test::workspace());
  if (encoded.status != codec_status::ok || encoded.stream_length > lz_stream.size()) std::abort();
  const decode_result decoded = codec.decode(std::span(lz_stream).first(encoded.stream_length), lz_plain_b);
  if (decoded.status != codec_status::ok || decoded.stream_length != encoded.stream_length) std::abort();
  if (decoded.decoded_length != plain.size() || !std::equal(plain.begin(), plain.end(), lz_plain_b.begin())) std::abort();
  return encoded.stream_length;
}

inline int lz_decode_body(const lz_member_codec& codec, const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  lz_plain_a.fill(0xa5);
  const decode_result decoded = codec.decode(stream, lz_plain_a);
  if (decoded.decoded_length > lz_plain_a.size() || decoded.stream_length > size) std::abort();
  const std::size_t short_length = size % 97;
  lz_plain_b.fill(0x5a);
  const decode_result cut = codec.decode(stream, std::span(lz_plain_b).first(short_length));
  if (cut.decoded_length > short_length || cut.stream_length > size) std::abort();
  if (cut.decoded_length > decoded.decoded_length) std::abort();
  if (!std::equal(lz_plain_b.begin(), lz_plain_b.begin() + static_cast<std::ptrdiff_t>(cut.decoded_length),
                  lz_plain_a.begin())) {
    std::abort();
  }
  // Nothing past what was decoded is touched.
  if (std::any_of(lz_plain_b.begin() + static_cast<std::ptrdiff_t>(cut.decoded_length), lz_plain_b.end(),
                  [](std::uint8_t byte) { return byte != 0x5a; })) {
    std::abort();
  }
  return 0;
}

inline int lz_reencode_body(const lz_member_codec& codec, const std::uint8_t* data, std::size_t size) {
  const decode_result decoded = codec.decode(std::span(data, size), lz_plain_a);
  if (decoded.status != codec_status::ok) return 0;
  const std::size_t length = lz_round_trip(codec, std::span(lz_plain_a).first(decoded.decoded_length));
  // The decoded stream is one way to write these bytes: the shortest is no longer.
  if (length > decoded.stream_length) std::abort();
  return 0;
}

inline int lz_round_trip_body(const lz_member_codec& codec, const std::uint8_t* data, std::size_t size) {
  lz_round_trip(codec, std::span(data, std::min(size, buffer_size)));
  return 0;
}

inline int lz_shortest_body(const lz_member_codec& codec, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  std::vector<std::uint8_t> plain(data + 1, data + std::min<std::size_t>(size, 1 + 256));
  if (control >= 0x80) {
    const unsigned letters = (control & 7u) + 1;
    const std::uint8_t alphabet[] = {0x00, 0xff, 0x01, 0x80, 0x41, 0xbe, 0x42, 0x7f};
    for (auto& byte : plain) byte = alphabet[byte % letters];
  }
  const std::size_t length = lz_round_trip(codec, plain);
  const std::vector<std::uint8_t> expected = test::lz_shortest_plain(codec.member, plain);
  if (length != expected.size() || !std::equal(expected.begin(), expected.end(), lz_stream.begin())) std::abort();
  return 0;
}

}  // namespace cartpack::fuzz
