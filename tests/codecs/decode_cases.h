// The case tables every format's tests share, the loops that check them, and the small
// byte builders the tables use:
// - encode cases: plain bytes, the exact stream the encoder writes, and what it shows;
//   the stream must decode back (with bytes after it in the image left unread);
// - decode cases: a stream, the status it ends with, the good prefix of plain bytes and
//   the stream length the decoder reports;
// - round trips: named plain inputs that must encode and decode back to themselves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cartpack/codec.h"
#include "support/hex.h"
#include "support/workspace.h"

namespace cartpack::test {

// count bytes of value.
inline std::vector<std::uint8_t> bytes_of(std::size_t count, std::uint8_t value) {
  return std::vector<std::uint8_t>(count, value);
}

// count bytes first, first + 1, ... (mod 256).
inline std::vector<std::uint8_t> counting(std::size_t count, std::size_t first = 0) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

struct encode_case {
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> stream;
  const char* shows;
  // What the stream decodes to when it is more than plain (a format that pads); empty: plain.
  std::vector<std::uint8_t> decoded = {};
};

// Encodes each plain and compares the stream; decodes the stream with after behind it,
// into an output full of ee, and compares the bytes and the stream length.
inline void check_encode_cases(encoder_fn* encode, decoder_fn* decode, const std::vector<encode_case>& cases,
                               const std::vector<std::uint8_t>& after = {}) {
  for (const encode_case& c : cases) {
    SCOPED_TRACE(c.shows);
    std::vector<std::uint8_t> stream(buffer_size);
    const encode_result encoded = encode(c.plain, stream, test::workspace());
    ASSERT_EQ(encoded.status, codec_status::ok);
    stream.resize(encoded.stream_length);
    EXPECT_EQ(to_hex(stream), to_hex(c.stream));

    std::vector<std::uint8_t> in_image = c.stream;
    in_image.insert(in_image.end(), after.begin(), after.end());
    std::vector<std::uint8_t> plain(buffer_size, 0xee);
    const decode_result decoded = decode(in_image, plain);
    ASSERT_EQ(decoded.status, codec_status::ok);
    EXPECT_EQ(decoded.stream_length, c.stream.size());
    plain.resize(decoded.decoded_length);
    EXPECT_EQ(to_hex(plain), to_hex(c.decoded.empty() ? c.plain : c.decoded));
  }
}

struct decode_case {
  std::vector<std::uint8_t> stream;
  codec_status status;
  std::vector<std::uint8_t> plain;  // the good prefix on a failure
  std::size_t stream_length;
  const char* shows;
  std::size_t pointer_codes = 0;
};

// Decodes each stream into an output full of ee, which must never show through.
inline void check_decode_cases(decoder_fn* decode, const std::vector<decode_case>& cases) {
  for (const decode_case& c : cases) {
    SCOPED_TRACE(c.shows);
    std::vector<std::uint8_t> plain(buffer_size, 0xee);
    const decode_result decoded = decode(c.stream, plain);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.stream_length, c.stream_length);
    EXPECT_EQ(decoded.pointer_codes, c.pointer_codes);
    plain.resize(decoded.decoded_length);
    EXPECT_EQ(to_hex(plain), to_hex(c.plain));
  }
}

struct round_trip_input {
  std::string name;
  std::vector<std::uint8_t> plain;
};

// What a round trip holds beyond the plain bytes coming back.
struct round_trip_checks {
  // The decoded length of count plain bytes in a format that pads them (with zeros) to
  // whole groups; nullptr: count.
  std::size_t (*padded_length)(std::size_t count) = nullptr;
  // Anything else each stream must be (a bound on its length, a reference encoder's stream).
  std::function<void(std::span<const std::uint8_t> plain, std::span<const std::uint8_t> stream)> stream = {};
};

// Encodes each input, then decodes the stream alone into an output full of ee: both end
// ok, the decoder reads exactly the stream, and gives back the plain bytes (and the padding).
inline void check_round_trips(encoder_fn* encode, decoder_fn* decode, const std::vector<round_trip_input>& inputs,
                              const round_trip_checks& checks = {}) {
  for (const round_trip_input& input : inputs) {
    SCOPED_TRACE(input.name + ", size " + std::to_string(input.plain.size()));
    std::vector<std::uint8_t> stream(buffer_size);
    const encode_result encoded = encode(input.plain, stream, workspace());
    ASSERT_EQ(encoded.status, codec_status::ok);
    stream.resize(encoded.stream_length);
    if (checks.stream) checks.stream(input.plain, stream);

    std::vector<std::uint8_t> plain(buffer_size, 0xee);
    const decode_result decoded = decode(stream, plain);
    ASSERT_EQ(decoded.status, codec_status::ok);
    EXPECT_EQ(decoded.stream_length, encoded.stream_length);
    const std::size_t padded =
        checks.padded_length != nullptr ? checks.padded_length(input.plain.size()) : input.plain.size();
    ASSERT_EQ(decoded.decoded_length, padded);
    EXPECT_TRUE(std::equal(input.plain.begin(), input.plain.end(), plain.begin()));
    EXPECT_TRUE(std::all_of(plain.begin() + static_cast<std::ptrdiff_t>(input.plain.size()),
                            plain.begin() + static_cast<std::ptrdiff_t>(padded),
                            [](std::uint8_t byte) { return byte == 0; }));
  }
}

}  // namespace cartpack::test
