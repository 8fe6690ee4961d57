// The fuzz bodies of the GBA BIOS formats, whose streams outgrow a block (up to 73,732
// bytes) and whose searching encoders take a workspace:
// - decode: arbitrary bytes as a stream stay in bounds, into a whole block and into a
//   short output span, and the short one gives the same good prefix; a stream that
//   decodes ends on a multiple of 4 or at the end of the bytes;
// - re-encode: when arbitrary bytes decode, both encoders' streams of the output decode
//   to the same bytes;
// - round trip: arbitrary bytes as plain data encode and decode back to themselves;
// - differential: the shipped greedy encoder against the plain statement of its rules.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "cartpack/codec.h"
#include "cartpack/gba.h"
#include "support/workspace.h"

namespace cartpack::fuzz {

inline std::array<std::uint8_t, buffer_size> gba_plain_a;
inline std::array<std::uint8_t, buffer_size> gba_plain_b;
inline std::array<std::uint8_t, gba_lz77_max_stream_length> gba_stream;

// The encoders under the names the targets use; each call takes the thread's workspace.
inline constexpr encoder_fn* gba_lz77_greedy = encode_gba_lz77;
inline constexpr encoder_fn* gba_lz77_optimal = encode_gba_lz77_optimal;
inline constexpr encoder_fn* gba_rl_optimal = encode_gba_rl_optimal;

// Encodes plain, decodes the stream and checks both agree with plain, to the byte and
// the stream length; no input a block holds is refused.
inline void gba_round_trip(encoder_fn* encode, decoder_fn* decode, std::span<const std::uint8_t> plain) {
  const encode_result encoded = encode(plain, gba_stream, test::workspace());
  if (encoded.status != codec_status::ok || encoded.stream_length % gba_stream_alignment != 0) std::abort();
  const decode_result decoded = decode(std::span(gba_stream).first(encoded.stream_length), gba_plain_b);
  if (decoded.status != codec_status::ok || decoded.stream_length != encoded.stream_length) std::abort();
  if (decoded.decoded_length != plain.size()) std::abort();
  if (!std::equal(plain.begin(), plain.end(), gba_plain_b.begin())) std::abort();
}

inline int gba_decode_body(decoder_fn* decode, const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, size);
  // Leftovers of an earlier call must never show through.
  gba_plain_a.fill(0xa5);
  const decode_result decoded = decode(stream, gba_plain_a);
  if (decoded.decoded_length > gba_plain_a.size() || decoded.stream_length > size) std::abort();
  if (decoded.status == codec_status::ok && decoded.stream_length % gba_stream_alignment != 0 &&
      decoded.stream_length != size) {
    std::abort();
  }
  const std::size_t short_length = size % 97;
  gba_plain_b.fill(0x5a);
  const decode_result cut = decode(stream, std::span(gba_plain_b).first(short_length));
  if (cut.decoded_length > short_length || cut.stream_length > size) std::abort();
  if (cut.decoded_length > decoded.decoded_length) std::abort();
  if (!std::equal(gba_plain_b.begin(), gba_plain_b.begin() + static_cast<std::ptrdiff_t>(cut.decoded_length),
                  gba_plain_a.begin())) {
    std::abort();
  }
  return 0;
}

inline int gba_reencode_body(decoder_fn* decode, encoder_fn* greedy, encoder_fn* optimal, const std::uint8_t* data,
                             std::size_t size) {
  const decode_result decoded = decode(std::span(data, size), gba_plain_a);
  if (decoded.status == codec_status::ok) {
    const std::span<const std::uint8_t> plain = std::span(gba_plain_a).first(decoded.decoded_length);
    gba_round_trip(greedy, decode, plain);
    gba_round_trip(optimal, decode, plain);
  }
  return 0;
}

inline int gba_round_trip_body(encoder_fn* encode, decoder_fn* decode, const std::uint8_t* data, std::size_t size) {
  gba_round_trip(encode, decode, std::span(data, std::min(size, buffer_size)));
  return 0;
}

// The first byte, when not 0, folds the rest into an alphabet of that many letters, so
// short inputs are dense with matches, runs and ties.
template <typename Reference>
int gba_differential_body(encoder_fn* encode, const std::uint8_t* data, std::size_t size, Reference reference) {
  if (size == 0) return 0;
  const std::uint8_t letters = data[0];
  std::vector<std::uint8_t> plain(data + 1, data + std::min(size, buffer_size + 1));
  if (letters != 0) {
    for (auto& byte : plain) byte = static_cast<std::uint8_t>(byte % letters);
  }
  const std::vector<std::uint8_t> expected = reference(plain);
  const encode_result encoded = encode(plain, gba_stream, test::workspace());
  if (encoded.status != codec_status::ok || encoded.stream_length != expected.size()) std::abort();
  if (!std::equal(expected.begin(), expected.end(), gba_stream.begin())) std::abort();
  return 0;
}

}  // namespace cartpack::fuzz
