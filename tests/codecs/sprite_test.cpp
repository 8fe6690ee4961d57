// sprite: the worked cases, decode-only streams, streams that stop early, lengths the
// encoder refuses and seeded round trips.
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
using test::encode_case;
using test::to_hex;

// Encoding gives exactly this stream, and decoding it gives back the plain bytes with
// the same stream length.
TEST(Sprite, WorkedCases) {
  const std::vector<encode_case> cases = {
      {{}, from_hex("00"), "empty input is the end marker alone"},
      {from_hex("09 09 09 09 09 09 09 09"), from_hex("ff 09 00"), "a whole group of the common byte"},
      {from_hex("00 00 00 00 00 00 00 00"), from_hex("ff 00 00"), "a common byte of 00 before the end marker"},
      {from_hex("00 01 02 03 04 05 06 07"), from_hex("80 00 01 02 03 04 05 06 07 00"),
       "all counts 1: byte 0 is the common byte"},
      {from_hex("01 02 01 02 03 04 05 06"), from_hex("a0 01 02 02 03 04 05 06 00"), "a tie of two goes to the first"},
      {from_hex("03 03 07 07 07 03 03 07"), from_hex("c6 03 07 07 07 07 00"), "a tie of four goes to the first"},
      {from_hex("00 00 00 00 00 00 00 07"), from_hex("fe 00 07 00"), "mask bit 0 is byte 7"},
      {from_hex("05 01 01 02 02 02 03 03"), from_hex("1c 02 05 01 01 03 03 00"),
       "the most frequent byte wins over the first"},
      {from_hex("11 11 11 11 11 11 11 11 01 02 03 04 05 06 07 07"), from_hex("ff 11 03 07 01 02 03 04 05 06 00"),
       "each group chooses on its own"},
  };
  test::check_encode_cases(encode_sprite, decode_sprite, cases);

}

// Streams the encoder never writes, and streams that stop early.
TEST(Sprite, DecodeCases) {
  const std::vector<decode_case> cases = {
      {from_hex("00 ff 09"), codec_status::ok, {}, 1, "nothing after the end marker is read"},
      {from_hex("01 aa 01 02 03 04 05 06 07 00"), codec_status::ok, from_hex("01 02 03 04 05 06 07 aa"), 10,
       "a common byte may stand for a single byte"},
      {from_hex("ff 09"), codec_status::truncated, from_hex("09 09 09 09 09 09 09 09"), 2, "no end marker"},
      {from_hex("ff 09 7f"), codec_status::truncated, from_hex("09 09 09 09 09 09 09 09"), 2,
       "a record missing its common byte"},
      {from_hex("80 00 01 02 03 04 05 06"), codec_status::truncated, {}, 0, "a record one stored byte short"},
      {{}, codec_status::truncated, {}, 0, "an empty stream"},
  };
  check_decode_cases(decode_sprite, cases);
}

TEST(Sprite, DecodeStopsAtTheEndOfTheOutput) {
  // 8,192 records fill 65,536 bytes exactly; one more passes it.
  const std::vector<std::uint8_t> record = from_hex("ff 33");
  const std::vector<std::uint8_t> full = concat({test::repeat(record, 8192), from_hex("00")});
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded = decode_sprite(full, plain);
  EXPECT_EQ(decoded.status, codec_status::ok);
  EXPECT_EQ(decoded.decoded_length, buffer_size);

  const std::vector<std::uint8_t> over = concat({test::repeat(record, 8193), from_hex("00")});
  const decode_result stopped = decode_sprite(over, plain);
  EXPECT_EQ(stopped.status, codec_status::output_full);
  EXPECT_EQ(stopped.decoded_length, buffer_size);
  EXPECT_EQ(stopped.stream_length, 2u * 8192);
  // A span that ends inside a group: nothing of that group is written.
  std::vector<std::uint8_t> small(12, 0xee);
  const decode_result partial = decode_sprite(over, std::span(small).first(10));
  EXPECT_EQ(partial.status, codec_status::output_full);
  EXPECT_EQ(partial.decoded_length, 8u);
  EXPECT_EQ(to_hex(std::span(small).subspan(8)), "ee ee ee ee");
}

TEST(Sprite, EncoderRefusesPartGroupsAndStopsAtTheEndOfTheStreamSpan) {
  std::vector<std::uint8_t> stream(buffer_size, 0xee);
  for (const std::size_t length : {1, 7, 9, 15, 65535}) {
    const std::vector<std::uint8_t> plain(length, 1);
    EXPECT_EQ(encode_sprite(plain, stream, test::workspace()).status, codec_status::bad_length) << "length " << length;
    EXPECT_EQ(stream[0], 0xee) << "nothing written for length " << length;
  }

  const std::vector<std::uint8_t> plain = concat({from_hex("00 01 02 03 04 05 06 07"), from_hex("05 05 05 05 05 05 05 05")});
  for (std::size_t room = 0; room <= 12; ++room) {
    std::vector<std::uint8_t> out(room + 4, 0xee);
    const encode_result encoded = encode_sprite(plain, std::span(out).first(room), test::workspace());
    ASSERT_EQ(encoded.status, room < 12 ? codec_status::output_full : codec_status::ok) << "room " << room;
    for (std::size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xee) << "wrote past the span";
  }
  // 65,536 bytes of noise need about 9/8 of that: more than one block holds.
  const std::vector<std::uint8_t> noise = test::make_corpus(test::corpus_kind::random, buffer_size, 7);
  EXPECT_EQ(encode_sprite(noise, stream, test::workspace()).status, codec_status::output_full);
}

// 4bpp tiles and other structured data, random data, and groups of a few values
// (ties of every kind): the stream decodes back with the same stream length.
TEST(Sprite, RoundTrips) {
  std::vector<test::round_trip_input> inputs;
  for (const auto kind : test::all_corpus_kinds) {
    // 58,248 bytes fit one block whatever they hold.
    for (const std::size_t size : {0, 8, 16, 1000, 32768, 58248}) {
      inputs.push_back({std::string(test::corpus_name(kind)) + " seed 42", test::make_corpus(kind, size, 42)});
    }
  }
  // A whole block of data the format suits.
  for (const auto kind : {test::corpus_kind::tiles, test::corpus_kind::zeros, test::corpus_kind::tilemap}) {
    inputs.push_back({std::string(test::corpus_name(kind)) + " seed 42", test::make_corpus(kind, buffer_size, 42)});
  }
  for (std::uint64_t seed = 0; seed < 64; ++seed) {
    test::seeded_random random{seed};
    std::vector<std::uint8_t> bytes(8 * random.below(1024));
    const std::uint32_t values = 1 + random.below(5);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random.below(values));
    inputs.push_back({"few values seed " + std::to_string(seed), bytes});
  }
  test::check_round_trips(encode_sprite, decode_sprite, inputs);
}

}  // namespace
}  // namespace cartpack
