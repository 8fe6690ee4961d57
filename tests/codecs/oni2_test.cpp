// oni2: the worked cases, decode-only streams, streams that stop early, the count's
// limit and seeded round trips.
#include <gtest/gtest.h>

#include "cartpack/codec.h"
#include "support/corpus.h"
#include "support/hex.h"
#include "codecs/decode_cases.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

using test::concat;
using test::from_hex;
using test::check_decode_cases;
using test::decode_case;
using test::to_hex;

struct encode_case {
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> stream;
  std::vector<std::uint8_t> decoded;  // what the stream decodes to: plain, padded to whole groups
  const char* shows;
};

// Encoding gives exactly this stream; decoding it gives the padded plain bytes and the
// same stream length.
TEST(Oni2, WorkedCases) {
  const std::vector<encode_case> cases = {
      {from_hex("00 ff 00 ff 12 34"), from_hex("0c 00 57 f0 2c 44"), from_hex("00 ff 00 ff 12 34"),
       "one new pair code, seven repeats across groups, four new ones; no bits to fill"},
      {from_hex("00 00"), from_hex("04 00 07"), from_hex("00 00"), "the encoder's first pair code is new, even (0, 0)"},
      {from_hex("12 34"), from_hex("04 00 02 c4 40"), from_hex("12 34"), "20 bits, the last byte filled with 0 bits"},
      {from_hex("ab"), from_hex("02 00 26 50"), from_hex("ab 00"), "odd length: the last group's second byte is 00"},
      {from_hex("12 34 ab"), from_hex("06 00 02 c4 4e 50"), from_hex("12 34 ab 00"),
       "odd length after a full group"},
      {{}, from_hex("00 00 07"), from_hex("00 00"), "empty input: count 0 and the one group 00 00 a decoder reads"},
      {std::vector<std::uint8_t>(64, 0), concat({from_hex("80 00 07"), std::vector<std::uint8_t>(15, 0xff), from_hex("f0")}),
       std::vector<std::uint8_t>(64, 0), "equal pair codes cost one bit: 5 + 127 bits in 17 bytes"},
      {from_hex("1b e4"), from_hex("04 00 52 4c 50"), from_hex("1b e4"),
       "four pair codes each differing from the last cost 20 bits"},
  };
  for (const encode_case& c : cases) {
    test::check_encode_cases(encode_oni2, decode_oni2, {{c.plain, c.stream, c.shows, c.decoded}});
  }

}

// Streams the encoder never writes, and streams that stop early.
TEST(Oni2, DecodeCases) {
  const std::vector<decode_case> cases = {
      {from_hex("06 00 ff"), codec_status::ok, from_hex("00 00 00 00"), 3,
       "repeat bits from the start repeat (0, 0)"},
      {from_hex("00 00 f0 77"), codec_status::ok, from_hex("00 00"), 3,
       "a count of 0 still decodes one group; the byte after is not taken"},
      {from_hex("05 00 f0"), codec_status::ok, from_hex("00 00"), 3, "counts 0 to 5 make one group"},
      {from_hex("07 00 ff"), codec_status::ok, from_hex("00 00 00 00"), 3, "the count's lowest bit is dropped"},
      {from_hex("0a 00 ff f0"), codec_status::ok, from_hex("00 00 00 00 00 00"), 4, "counts 10 to 13 make three groups"},
      {from_hex("02 00 26 5f"), codec_status::ok, from_hex("ab 00"), 4, "bits left in the last byte are ignored"},
      {from_hex("04 00 02 c4"), codec_status::truncated, {}, 2, "a group cut by the end of the stream"},
      {from_hex("08 00 f0"), codec_status::truncated, from_hex("00 00"), 3, "the second group finds no byte"},
      {from_hex("04 00 c0"), codec_status::truncated, {}, 2, "a new pair code missing its last bits"},
      {from_hex("00 00"), codec_status::truncated, {}, 2, "a count alone: its group has no bits"},
      {from_hex("04"), codec_status::truncated, {}, 0, "half a count"},
      {{}, codec_status::truncated, {}, 0, "an empty stream"},
  };
  check_decode_cases(decode_oni2, cases);
}

TEST(Oni2, LongestCountAndItsLimits) {
  // ff ff asks for 32,767 bytes: 16,384 groups, 32,768 bytes, from 8,192 bytes of repeat bits.
  const std::vector<std::uint8_t> stream = concat({from_hex("ff ff"), std::vector<std::uint8_t>(8192, 0xff)});
  std::vector<std::uint8_t> plain(buffer_size, 0xee);
  const decode_result decoded = decode_oni2(stream, plain);
  EXPECT_EQ(decoded.status, codec_status::ok);
  EXPECT_EQ(decoded.decoded_length, 32768u);
  EXPECT_EQ(decoded.stream_length, stream.size());
  EXPECT_TRUE(std::all_of(plain.begin(), plain.begin() + 32768, [](std::uint8_t byte) { return byte == 0; }));

  // A plain span one byte short of the last group stops before writing past it; the
  // groups written took 16,383 x 4 bits, so 8,192 bytes after the count.
  std::vector<std::uint8_t> small(32768, 0xee);
  const decode_result cut = decode_oni2(stream, std::span(small).first(32767));
  EXPECT_EQ(cut.status, codec_status::output_full);
  EXPECT_EQ(cut.decoded_length, 32766u);
  EXPECT_EQ(cut.stream_length, 2u + 8192);
  EXPECT_EQ(small[32766], 0xee);
  EXPECT_EQ(small[32767], 0xee);

  // The 16-bit count holds at most 32,767 bytes.
  std::vector<std::uint8_t> out(buffer_size, 0xee);
  const std::vector<std::uint8_t> longest(32767, 0x5a);
  EXPECT_EQ(encode_oni2(longest, out, test::workspace()).status, codec_status::ok);
  EXPECT_EQ(to_hex(std::span(out).first(2)), "fe ff");
  const std::vector<std::uint8_t> too_long(32768, 0x5a);
  std::fill(out.begin(), out.end(), 0xee);
  EXPECT_EQ(encode_oni2(too_long, out, test::workspace()).status, codec_status::input_too_long);
  EXPECT_EQ(out[0], 0xee) << "nothing written for a refused input";
}

TEST(Oni2, EncoderStopsAtTheEndOfTheStreamSpan) {
  // Noise, and a group whose last byte is only filled up at the end.
  for (const auto& plain : {test::make_corpus(test::corpus_kind::random, 30, 3), from_hex("12 34")}) {
    std::vector<std::uint8_t> full(buffer_size);
    const std::size_t needed = encode_oni2(plain, full, test::workspace()).stream_length;
    for (std::size_t room = 0; room <= needed; ++room) {
      std::vector<std::uint8_t> stream(room + 4, 0xee);
      const encode_result encoded = encode_oni2(plain, std::span(stream).first(room), test::workspace());
      ASSERT_EQ(encoded.status, room < needed ? codec_status::output_full : codec_status::ok) << "room " << room;
      for (std::size_t i = room; i < stream.size(); ++i) ASSERT_EQ(stream[i], 0xee) << "wrote past the span";
    }
  }
}

// Every even length from 0 to 32,766 (odd ones too, with their padding byte) over
// structured and random data: the stream decodes to the plain bytes with the same
// stream length.
TEST(Oni2, RoundTrips) {
  std::vector<test::round_trip_input> inputs;
  for (const auto kind : test::all_corpus_kinds) {
    for (const std::size_t size : {0, 1, 2, 3, 4, 5, 6, 7, 8, 100, 101, 4096, 20001, 32766, 32767}) {
      inputs.push_back({std::string(test::corpus_name(kind)) + " seed 42", test::make_corpus(kind, size, 42)});
    }
  }
  for (std::uint64_t seed = 0; seed < 64; ++seed) {
    test::seeded_random random{seed};
    // Few distinct pair codes, so repeats and new codes mix at every position.
    const std::size_t size = 2 * random.below(16384);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>((random.below(3) == 0 ? 0x55u : 0u) ^ random.below(2));
    inputs.push_back({"few pair codes seed " + std::to_string(seed), bytes});
  }
  // Whole pairs, at least one: a zero after an odd length, a pair of zeros for no bytes.
  const auto whole_pairs = [](std::size_t count) { return std::max<std::size_t>(2, count + count % 2); };
  test::check_round_trips(encode_oni2, decode_oni2, inputs, {.padded_length = whole_pairs});
}

}  // namespace
}  // namespace cartpack
