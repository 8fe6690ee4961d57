// nametable: the worked cases, decode-only and malformed streams, the refused lengths,
// and seeded round trips over word data checked against the step-by-step encoder.
#include <gtest/gtest.h>

#include "cartpack/codec.h"
#include "reference/nametable_reference.h"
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

// Words as the decoded data holds them: little-endian, word 0 first.
std::vector<std::uint8_t> words(std::initializer_list<std::uint16_t> values) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t value : values) {
    // The casts keep the low eight bits, so the low byte goes first and the high byte after it:
    // 0x2001 becomes 01 20, the order in which the streams below spell their values.
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  return bytes;
}
// A count of 0 gives no bytes. Each word goes through words(), so the byte order is decided in one
// place.
std::vector<std::uint8_t> word_run(std::size_t count, std::uint16_t value) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<std::uint8_t> one = words({value});
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}
// count words first, first + 1, ...
std::vector<std::uint8_t> counting_words(std::size_t count, std::uint16_t first) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    // The sum is wider than a word, and a braced list of 16-bit values does not take it without
    // the cast. Past ffff the count would go on from 0000.
    const std::vector<std::uint8_t> one = words({static_cast<std::uint16_t>(first + i)});
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

// Encoding gives exactly this stream, and decoding it gives back the plain bytes with
// the same stream length.
TEST(Nametable, WorkedCases) {
  // A record is a count byte, that many pairs of mask and value, both low byte first, then the
  // words no mask covers. The top mask bit stands for word 0. In the fourth case c1 fc is fcc1,
  // which puts 0000 in words 0 to 5, 8, 9 and 15, and 18 03 is 0318, which puts 2001 in words 6,
  // 7, 11 and 12. The words left over, 1234, 5678 and 9abc, follow raw in their own order.
  const std::vector<encode_case> cases = {
      {{}, from_hex("ff"), "empty input is the end marker alone"},
      {word_run(16, 0x2001), from_hex("01 ff ff 01 20 ff"), "one value everywhere is one pair"},
      {counting_words(16, 0x0100), concat({from_hex("00"), counting_words(16, 0x0100), from_hex("ff")}),
       "sixteen different words stay raw"},
      {concat({word_run(6, 0x0000), word_run(2, 0x2001), word_run(2, 0x0000), words({0x1234}), word_run(2, 0x2001),
               words({0x5678, 0x9abc, 0x0000})}),
       from_hex("02 c1 fc 00 00 18 03 01 20 34 12 78 56 bc 9a ff"), "masks span both halves of the group"},
      {concat({words({0x0001}), word_run(2, 0x0002), word_run(3, 0x0003), counting_words(10, 0x1000)}),
       concat({from_hex("02 00 1c 03 00 00 60 02 00"), words({0x0001}), counting_words(10, 0x1000), from_hex("ff")}),
       "a higher count goes first even when its value comes later"},
      {concat({words({0xaaaa, 0xbbbb, 0xbbbb, 0xaaaa}), counting_words(12, 0x1000)}),
       concat({from_hex("02 00 90 aa aa 00 60 bb bb"), counting_words(12, 0x1000), from_hex("ff")}),
       "equal counts: the value whose first word comes first"},
      {concat({counting_words(8, 0x0300), counting_words(8, 0x0300)}),
       from_hex("08 80 80 00 03 40 40 01 03 20 20 02 03 10 10 03 03"
                "08 08 04 03 04 04 05 03 02 02 06 03 01 01 07 03 ff"),
       "eight pairs of two, no raw words: the most a record holds"},
      {words({0x0120, 0x0220, 0x2001, 0x2002, 0x0120, 0x3001, 0x0130, 0x0220, 0x2001, 0x0000, 0x0100, 0x0001,
              0x0101, 0x1001, 0x0110, 0x0111}),
       concat({from_hex("03 00 88 20 01 00 41 20 02 80 20 01 20"),
               words({0x2002, 0x3001, 0x0130, 0x0000, 0x0100, 0x0001, 0x0101, 0x1001, 0x0110, 0x0111}),
               from_hex("ff")}),
       "words equal in one byte only are different values"},
      {concat({word_run(16, 0x2001), counting_words(16, 0x0100)}),
       concat({from_hex("01 ff ff 01 20 00"), counting_words(16, 0x0100), from_hex("ff")}),
       "each group is a record of its own"},
  };
  test::check_encode_cases(encode_nametable, decode_nametable, cases);
  // The reference encoder has to give the same hand-worked streams, since
  // RoundTripsMatchTheReference later takes its output as the expected one.
  for (const encode_case& c : cases) EXPECT_EQ(to_hex(test::reference_encode_nametable(c.plain)), to_hex(c.stream)) << c.shows;

}

// Streams the encoder never writes, and streams that stop early.
TEST(Nametable, DecodeCases) {
  // 7f is the highest count, because a first byte of 80 already ends the stream. All 127 masks
  // cover the whole group, so each pair overwrites the one before it and the last value, 007e, is
  // what remains.
  std::vector<std::uint8_t> all_masks_full = from_hex("7f");
  for (std::uint16_t pair = 0; pair < 0x7f; ++pair) {
    const std::vector<std::uint8_t> one = concat({from_hex("ff ff"), words({pair})});
    all_masks_full.insert(all_masks_full.end(), one.begin(), one.end());
  }
  // The end marker follows the last pair directly: with all sixteen words covered, the record has
  // no raw words.
  all_masks_full.push_back(0xff);

  // The number in each case is the stream length the decoder reports. On success it includes the
  // end marker: 5 bytes of count and pair, 32 of raw words and the marker make 38. On a truncated
  // stream it counts whole records only, and so does the decoded data: a record cut anywhere
  // leaves no part of itself in either.
  const std::vector<decode_case> cases = {
      {from_hex("80"), codec_status::ok, {}, 1, "80 ends the stream"},
      {from_hex("ff 01 02"), codec_status::ok, {}, 1, "nothing after the end marker is read"},
      {from_hex("02 ff ff 11 11 00 80 22 22 ff"), codec_status::ok, concat({words({0x2222}), word_run(15, 0x1111)}),
       10, "overlapping masks: the later pair wins"},
      {concat({from_hex("01 00 00 33 33"), counting_words(16, 0x4000), from_hex("80")}), codec_status::ok,
       counting_words(16, 0x4000), 38, "a mask of 0 covers nothing"},
      {all_masks_full, codec_status::ok, word_run(16, 0x7e), 1 + 4 * 0x7f + 1, "7f pairs, the most a count byte holds"},
      {{}, codec_status::truncated, {}, 0, "an empty stream"},
      {from_hex("01 ff ff 01 20"), codec_status::truncated, word_run(16, 0x2001), 5, "no end marker"},
      {from_hex("02 ff ff 01 20 00 80 22"), codec_status::truncated, {}, 0, "a pair cut short"},
      {concat({from_hex("01 00 80 11 11"), counting_words(14, 0), from_hex("01")}), codec_status::truncated, {}, 0,
       "the last raw word cut short"},
      {concat({from_hex("00"), counting_words(15, 0)}), codec_status::truncated, {}, 0, "a raw record one word short"},
  };
  check_decode_cases(decode_nametable, cases);
}

TEST(Nametable, DecodeStopsAtTheEndOfTheOutput) {
  // 2048 records fill 65,536 bytes; the 2049th has no room.
  std::vector<std::uint8_t> stream = test::repeat(from_hex("01 ff ff 01 20"), 2049);
  stream.push_back(0xff);
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded = decode_nametable(stream, plain);
  // The record without room counts in neither length: the output holds 2048 groups of 32 bytes,
  // and the stream length stops after 2048 records of 5 bytes, at 10,240.
  EXPECT_EQ(decoded.status, codec_status::output_full);
  EXPECT_EQ(decoded.decoded_length, buffer_size);
  EXPECT_EQ(decoded.stream_length, 2048u * 5);
  // 2048 records and the end marker are fine.
  stream.erase(stream.begin(), stream.begin() + 5);
  // The output is exactly full when the end marker comes, and the marker needs no room, so this
  // must not be output_full.
  EXPECT_EQ(decode_nametable(stream, plain).status, codec_status::ok);
  // A span short of a whole group takes none of it.
  std::vector<std::uint8_t> small(31, 0xee);
  const decode_result short_span = decode_nametable(from_hex("01 ff ff 01 20 ff"), small);
  EXPECT_EQ(short_span.status, codec_status::output_full);
  EXPECT_EQ(short_span.decoded_length, 0u);
  // Room for the group has to be checked before its first word is written; filling words until the
  // span ran out would leave 01 20 here.
  EXPECT_EQ(small, std::vector<std::uint8_t>(31, 0xee));
}

TEST(Nametable, EncoderRefusesPartGroups) {
  // None of these is a multiple of 32. 2 and 62 are whole words but not whole groups, 31 and 33
  // lie on either side of one group, and 65535 is one byte short of the largest input.
  for (const std::size_t length : {1, 2, 31, 33, 62, 65535}) {
    const std::vector<std::uint8_t> plain(length, 0);
    std::vector<std::uint8_t> stream(buffer_size, 0xee);
    const encode_result encoded = encode_nametable(plain, stream, test::workspace());
    EXPECT_EQ(encoded.status, codec_status::bad_length) << "length " << length;
    // The length is judged before any output, so the first byte, where a count would go, is still
    // the filler.
    EXPECT_EQ(stream[0], 0xee) << "length " << length;
  }
}

TEST(Nametable, EncoderStopsAtTheEndOfTheStreamSpan) {
  // Two raw records and the end marker: 33 + 33 + 1 bytes.
  const std::vector<std::uint8_t> plain = counting_words(32, 0x0100);
  // Every room from nothing to the exact size is tried. At 66 both records fit and only the end
  // marker does not, which must still be output_full.
  for (std::size_t room = 0; room <= 67; ++room) {
    std::vector<std::uint8_t> stream(room + 8, 0xee);
    const encode_result encoded = encode_nametable(plain, std::span(stream).first(room), test::workspace());
    ASSERT_EQ(encoded.status, room < 67 ? codec_status::output_full : codec_status::ok) << "room " << room;
    // Only the eight bytes behind the span are checked. What a failed call leaves inside the span
    // is not laid down here.
    for (std::size_t i = room; i < stream.size(); ++i) ASSERT_EQ(stream[i], 0xee) << "wrote past the span";
  }
  // 65,536 bytes of noise need 2048 raw records and the end marker: more than one block.
  std::vector<std::uint8_t> stream(buffer_size);
  // Two equal words in a group do not make it shorter, as a pair takes 4 bytes, just like the two
  // raw words it replaces. 2048 records of 33 bytes and the marker make 67,585 bytes against
  // 65,536 of room.
  const std::vector<std::uint8_t> noise = test::make_corpus(test::corpus_kind::random, buffer_size, 7);
  EXPECT_EQ(encode_nametable(noise, stream, test::workspace()).status, codec_status::output_full);
}

// Tilemap-like word data: groups drawn from a small palette of words.
enum class word_kind { few_distinct, many_repeats, all_distinct, one_byte_equal };

// Each group draws a new palette, so values seldom carry over from one group to the next. The same
// kind, group count and seed ask for the same draws in the same order, which lets a failure be
// repeated from its label.
std::vector<std::uint8_t> make_words(word_kind kind, std::size_t groups, std::uint64_t seed) {
  test::seeded_random random{seed};
  std::vector<std::uint8_t> bytes;
  for (std::size_t g = 0; g < groups; ++g) {
    std::uint16_t palette[16];
    for (auto& value : palette) value = static_cast<std::uint16_t>(random.next());
    if (kind == word_kind::one_byte_equal) {
      // Every word shares its low or its high byte with word 0 of the palette.
      for (std::size_t i = 1; i < 16; ++i) {
        // Odd entries take their low byte from word 0, even ones their high byte. With 2001 as
        // word 0, a drawn 3456 becomes 3401 at an odd place and 2056 at an even one. An encoder
        // that compared a single byte would merge such words.
        palette[i] = (i & 1) ? static_cast<std::uint16_t>((palette[i] & 0xff00) | (palette[0] & 0x00ff))
                             : static_cast<std::uint16_t>((palette[i] & 0x00ff) | (palette[0] & 0xff00));
      }
    }
    for (std::size_t k = 0; k < 16; ++k) {
      std::uint16_t value = 0;
      switch (kind) {
        case word_kind::few_distinct: value = palette[random.below(3)]; break;
        // Half of the draws choose between the first two words and half among nine, so those two
        // come up about 31% of the time each and the other seven about 6% each. Groups thus mix
        // pairs of different counts with raw words.
        case word_kind::many_repeats: value = palette[random.below(random.below(2) == 0 ? 2 : 9)]; break;
        case word_kind::all_distinct: value = palette[k]; break;
        case word_kind::one_byte_equal: value = palette[random.below(16)]; break;
      }
      bytes.push_back(static_cast<std::uint8_t>(value));
      bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
  }
  return bytes;
}

// Word data and the shared corpora round-trip, with the same stream the step-by-step
// encoder writes and the same stream length on both sides.
TEST(Nametable, RoundTripsMatchTheReference) {
  std::vector<test::round_trip_input> inputs;
  for (const auto kind : {word_kind::few_distinct, word_kind::many_repeats, word_kind::all_distinct,
                          word_kind::one_byte_equal}) {
    // 1985 groups are 63,520 bytes and need at most 1985 * 33 + 1 = 65,506 bytes of stream. One
    // group more could need 65,539, past a block.
    for (const std::size_t groups : {0, 1, 2, 7, 100, 1985}) {
      for (const std::uint64_t seed : {1, 2}) {
        inputs.push_back({"words kind " + std::to_string(static_cast<int>(kind)) + ", " + std::to_string(groups) +
                              " groups, seed " + std::to_string(seed),
                          make_words(kind, groups, seed)});
      }
    }
  }
  // 63,520 bytes is the longest input that fits a block whatever its words.
  for (const auto kind : test::all_corpus_kinds) {
    // Sizes must be multiples of 32, or the encoder refuses them with bad_length.
    for (const std::size_t size : {32, 1024, 63520}) {
      inputs.push_back({std::string(test::corpus_name(kind)) + ", seed 42", test::make_corpus(kind, size, 42)});
    }
  }
  // 2048 raw records would not fit a block, so this input fits only because repeats within its
  // groups save at least 2049 bytes.
  inputs.push_back({"tilemap, seed 3", test::make_corpus(test::corpus_kind::tilemap, buffer_size, 3)});

  const auto as_reference = [](std::span<const std::uint8_t> plain, std::span<const std::uint8_t> stream) {
    // The worst case is a count byte and 32 bytes for each group, plus the end marker: 1057 bytes
    // for 1024, and 1 for an empty input. The division is exact because the lengths are multiples
    // of 32.
    EXPECT_LE(stream.size(), 33 * plain.size() / 32 + 1);
    const std::vector<std::uint8_t> expected = test::reference_encode_nametable(plain);
    // Equality with the reference also fixes the order of the pairs, which a round trip alone
    // would not notice: pairs with separate masks decode alike in any order.
    EXPECT_EQ(std::vector<std::uint8_t>(stream.begin(), stream.end()), expected);
  };
  test::check_round_trips(encode_nametable, decode_nametable, inputs, {.stream = as_reference});
}

}  // namespace
}  // namespace cartpack
