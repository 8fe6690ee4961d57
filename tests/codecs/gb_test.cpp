// gb: the worked cases, decode-only and malformed streams, the limits of both spans,
// and the indexed encoder against the plain search.
#include <gtest/gtest.h>

#include "cartpack/codec.h"
#include "reference/gb_reference.h"
#include "support/corpus.h"
#include "support/hex.h"
#include "codecs/decode_cases.h"
#include "support/workspace.h"
#include "codecs/workspace.h"

namespace cartpack {
namespace {

using test::concat;
using test::from_hex;
using test::check_decode_cases;
using test::bytes_of;
using test::counting;
using test::decode_case;
using test::encode_case;
using test::to_hex;

std::vector<std::uint8_t> text(std::string_view letters) { return {letters.begin(), letters.end()}; }

// Encoding gives exactly this stream; decoding it, even with more bytes after it in the
// image, gives back the plain bytes and ends where the encoder did.
TEST(Gb, WorkedCases) {
  const std::vector<encode_case> cases = {
      {bytes_of(8, 'a'), from_hex("00 05  01 61 87 01 00"), "a copy of 7 at distance 1 overlaps itself"},
      {text("abZbcdQabcd"), from_hex("00 0c  08 61 62 5a 62 63 64 51 61 83 05 00"),
       "a strictly longer match one byte later holds the copy back"},
      {bytes_of(300, 0), from_hex("00 09  01 00 ff 01 ff 80 ad ff 00"), "ties go to the farthest start"},
      {concat({counting(200), counting(200)}),
       concat({from_hex("00 cf 7f"), counting(127), from_hex("49"), counting(73, 127), from_hex("ff c8 c9 c8 00")}),
       "literal runs cut at 127; copies from 200 back"},
      {{}, from_hex("00 01 00"), "empty input: the count and the end byte"},
      {counting(128), concat({from_hex("00 83 7f"), counting(127), from_hex("01 7f 00")}),
       "128 bytes without repeats: 127 and 1 literals"},
      {concat({counting(255), counting(3)}),
       concat({from_hex("01 05 7f"), counting(127), from_hex("7f"), counting(127, 127), from_hex("01 fe 83 ff 00")}),
       "a repeat 255 back is found"},
      {concat({counting(256), counting(3)}),
       concat({from_hex("01 07 7f"), counting(127), from_hex("7f"), counting(127, 127), from_hex("05 fe ff 00 01 02 00")}),
       "a repeat 256 back is not"},
      {text("abcabd"), from_hex("00 09  03 61 62 63 82 03 01 64 00"), "a match of 2 is taken"},
      {text("abxbcyabc"), from_hex("00 0c  06 61 62 78 62 63 79 82 06 01 63 00"),
       "an equally long match one byte later does not hold the copy back"},
  };
  test::check_encode_cases(encode_gb, decode_gb, cases, from_hex("05 ee ee ee ee ee 01 41"));

}

// Streams the encoder never writes, and streams that stop early. The output starts
// full of ee, which must never show through.
TEST(Gb, DecodeCases) {
  const std::vector<decode_case> cases = {
      {from_hex("00 04  00 01 41 00"), codec_status::ok, from_hex("41"), 6, "a literal of 0 spends one byte"},
      {from_hex("00 07  01 41 80 01 81 01 00"), codec_status::ok, from_hex("41 41"), 9,
       "a copy of 0 spends two bytes and appends nothing, 81 appends one"},
      {from_hex("00 05  01 41 85 01 00"), codec_status::ok, bytes_of(6, 0x41), 7, "85 01 after 41 repeats it"},
      {from_hex("00 06  02 41 42 84 02 00"), codec_status::ok, from_hex("41 42 41 42 41 42"), 8,
       "a copy reaching back to the first byte"},
      {from_hex("00 00  01 41 00"), codec_status::ok, {}, 2, "a count of 0 decodes nothing"},
      {from_hex("00 02  03 41 42 43 01 44"), codec_status::ok, from_hex("41 42 43"), 6,
       "a token bigger than the count left is decoded whole, then decoding ends"},
      {from_hex("00 03  83 00 00"), codec_status::ok, from_hex("00 00 00"), 5,
       "distance 0 reads the zeros this decode left, not what the buffer held"},
      {from_hex("00 05  01 41 82 00 00"), codec_status::ok, from_hex("41 00 00"), 7, "distance 0 after some output"},
      {from_hex("00 05  01 41 82 02 00"), codec_status::bad_reference, from_hex("41"), 4,
       "a copy from before the start of the output"},
      {from_hex("00 03  81 01 00"), codec_status::bad_reference, {}, 2, "a copy before any output"},
      {{}, codec_status::truncated, {}, 0, "an empty stream"},
      {from_hex("00"), codec_status::truncated, {}, 0, "half a count"},
      {from_hex("00 05"), codec_status::truncated, {}, 2, "a count and no tokens"},
      {from_hex("00 05  03 41 42"), codec_status::truncated, {}, 2, "a literal cut by the end of the stream"},
      {from_hex("00 05  01 41 85"), codec_status::truncated, from_hex("41"), 4, "a copy missing its distance"},
      {from_hex("00 10  01 41 00"), codec_status::truncated, from_hex("41"), 5, "a count past the end of the stream"},
  };
  check_decode_cases(decode_gb, cases);
}

TEST(Gb, DecodeStopsAtTheEndOfTheOutput) {
  // 41, then 516 copies of 127 and one of 3 fill 65,536 bytes exactly; one more byte would pass.
  std::vector<std::uint8_t> stream = from_hex("ff ff 01 41");
  for (int i = 0; i < 516; ++i) stream.insert(stream.end(), {0xff, 0x01});
  stream.insert(stream.end(), {0x83, 0x01, 0x81, 0x01, 0x00});
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded = decode_gb(stream, plain);
  EXPECT_EQ(decoded.status, codec_status::output_full);
  EXPECT_EQ(decoded.decoded_length, buffer_size);
  EXPECT_EQ(decoded.stream_length, 4u + 516 * 2 + 2);
  // A literal one byte too long for the room left.
  std::vector<std::uint8_t> small(1);
  const decode_result literal = decode_gb(from_hex("00 03 02 41 42"), small);
  EXPECT_EQ(literal.status, codec_status::output_full);
  EXPECT_EQ(literal.stream_length, 2u);
}

TEST(Gb, EncoderStopsAtTheEndOfTheStreamSpan) {
  // Literals 127 and 73, a copy, the end byte: 128 + 74 + 2 + 2 + 1 bytes after the count.
  const std::vector<std::uint8_t> plain = concat({counting(200), counting(200)});
  const std::size_t needed = 2 + 128 + 74 + 2 + 2 + 1;
  for (std::size_t room = 0; room <= needed; ++room) {
    std::vector<std::uint8_t> stream(room + 8, 0xee);
    const encode_result encoded = encode_gb(plain, std::span(stream).first(room), test::workspace());
    ASSERT_EQ(encoded.status, room < needed ? codec_status::output_full : codec_status::ok) << "room " << room;
    for (std::size_t i = room; i < stream.size(); ++i) ASSERT_EQ(stream[i], 0xee) << "wrote past the span";
  }
}

TEST(Gb, CountFieldBoundsTheStream) {
  // 65,022 bytes without repeats take 65,022 + 512 bytes of literal tokens and the end
  // byte: a count of ffff, the most the field holds, and a stream of 65,537 bytes.
  std::vector<std::uint8_t> stream(buffer_size + 16);
  const std::vector<std::uint8_t> fits = counting(65022);
  const encode_result encoded = encode_gb(fits, stream, test::workspace());
  ASSERT_EQ(encoded.status, codec_status::ok);
  ASSERT_EQ(encoded.stream_length, 65537u);
  EXPECT_EQ(to_hex(std::span(stream).first(2)), "ff ff");
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded = decode_gb(std::span(stream).first(encoded.stream_length), plain);
  ASSERT_EQ(decoded.status, codec_status::ok);
  EXPECT_EQ(decoded.stream_length, 65537u);
  ASSERT_EQ(decoded.decoded_length, fits.size());
  EXPECT_TRUE(std::equal(fits.begin(), fits.end(), plain.begin()));

  // One byte more cannot be counted, however much room there is.
  EXPECT_EQ(encode_gb(counting(65023), stream, test::workspace()).status, codec_status::output_full);
  // In one block's room even the first does not fit.
  EXPECT_EQ(encode_gb(fits, std::span(stream).first(buffer_size), test::workspace()).status, codec_status::output_full);
  // Nothing longer than a block is taken.
  const std::vector<std::uint8_t> too_long(buffer_size + 1, 0);
  EXPECT_EQ(encode_gb(too_long, stream, test::workspace()).status, codec_status::input_too_long);
}

// Checks one input: the indexed encoder writes the plain search's stream (or refuses it
// for exactly the streams too long for one block), and that stream decodes back.
void expect_same_as_reference(std::span<const std::uint8_t> input, const std::string& what) {
  SCOPED_TRACE(what + ", size " + std::to_string(input.size()));
  const std::vector<std::uint8_t> expected = reference::gb_encode(input);
  std::vector<std::uint8_t> stream(buffer_size);
  const encode_result encoded = encode_gb(input, stream, test::workspace());
  if (expected.size() > buffer_size) {
    EXPECT_EQ(encoded.status, codec_status::output_full);
    return;
  }
  ASSERT_EQ(encoded.status, codec_status::ok);
  stream.resize(encoded.stream_length);
  const auto [differs, _] = std::mismatch(stream.begin(), stream.end(), expected.begin(), expected.end());
  ASSERT_TRUE(stream == expected) << "streams of " << stream.size() << " and " << expected.size()
                                  << " bytes first differ at stream byte " << (differs - stream.begin());
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded = decode_gb(stream, plain);
  ASSERT_EQ(decoded.status, codec_status::ok);
  EXPECT_EQ(decoded.stream_length, stream.size());
  ASSERT_EQ(decoded.decoded_length, input.size());
  EXPECT_TRUE(std::equal(input.begin(), input.end(), plain.begin()));
}

constexpr std::uint64_t corpus_seed = 42;

// Every kind of corpus at the sizes around the token and window limits.
TEST(Gb, SameAsReferenceOnSmallCorpus) {
  for (const auto kind : test::all_corpus_kinds) {
    for (const std::size_t size : {0, 1, 2, 3, 127, 128, 129, 254, 255, 256, 257, 258, 511, 1000, 4096}) {
      expect_same_as_reference(test::make_corpus(kind, size, corpus_seed),
                               std::string(test::corpus_name(kind)) + " seed " + std::to_string(corpus_seed));
    }
  }
  // Hand-made shapes: runs around the copy limit, repeats at the window's edge, a
  // long match that ends the data, two-byte matches everywhere.
  std::vector<std::vector<std::uint8_t>> shapes;
  for (const std::size_t run : {2, 3, 126, 127, 128, 129, 254, 255, 256, 257}) {
    shapes.push_back(concat({text("xy"), bytes_of(run, 9), text("z"), bytes_of(run, 9)}));
  }
  for (const std::size_t gap : {253, 254, 255, 256}) {
    shapes.push_back(concat({text("abcdef"), counting(gap - 6, 100), text("abcdefg")}));
  }
  shapes.push_back(test::repeat(text("ab"), 200));
  shapes.push_back(test::repeat(text("abcabd"), 100));
  // Repeats that overlap themselves from the first bytes on, cut short.
  for (const std::size_t pairs : {2, 3, 4, 5, 6}) shapes.push_back(concat({test::repeat(text("ab"), pairs), text("cab")}));
  // Windows crowded with one pair, the longest or the farthest of the equally long
  // matches among the nearest starts, among the farther ones, or on both sides.
  for (const std::size_t far_starts : {0, 3, 9, 40, 80}) {
    for (const std::size_t near_starts : {1, 7, 8, 9, 20}) {
      std::vector<std::uint8_t> crowded;
      for (std::size_t k = 0; k < far_starts; ++k) crowded.insert(crowded.end(), {'a', 'b', 'c', static_cast<std::uint8_t>(k)});
      for (std::size_t k = 0; k < near_starts; ++k) crowded.insert(crowded.end(), {'a', 'b', 'c', 'd', static_cast<std::uint8_t>(k)});
      shapes.push_back(concat({crowded, text("abcd!")}));
      shapes.push_back(concat({crowded, text("abc!")}));
    }
  }
  for (std::size_t index = 0; index < shapes.size(); ++index) {
    expect_same_as_reference(shapes[index], "shape " + std::to_string(index));
  }
}

// The encoder's tables are not cleared between calls: whatever the workspace holds,
// what another input left or 16-bit numbers that look like places in this one, the
// stream is the same.
TEST(Gb, SameAsReferenceWhateverTheWorkspaceHolds) {
  constexpr std::size_t size = 5000;
  encoder_workspace& work = test::workspace();
  for (const auto kind : {test::corpus_kind::text, test::corpus_kind::records, test::corpus_kind::two_letter}) {
    test::seeded_random random{corpus_seed};
    for (std::size_t i = 0; i + 1 < gb_workspace; i += 2) {
      const std::uint32_t place = random.below(size + 2);
      work.tables[i] = std::byte{static_cast<std::uint8_t>(place & 0xff)};
      work.tables[i + 1] = std::byte{static_cast<std::uint8_t>(place >> 8)};
    }
    work.resting_layout = layout_unknown;
    expect_same_as_reference(test::make_corpus(kind, size, corpus_seed), std::string(test::corpus_name(kind)));
  }
}

// Whole blocks, and seeded random cuts of them.
TEST(Gb, SameAsReferenceOnWholeBlocks) {
  for (const auto kind : test::all_corpus_kinds) {
    const std::vector<std::uint8_t> block = test::make_corpus(kind, buffer_size, corpus_seed);
    const std::string name = std::string(test::corpus_name(kind)) + " seed " + std::to_string(corpus_seed);
    expect_same_as_reference(block, name);
    test::seeded_random random{corpus_seed};
    const std::size_t length = random.below(20000);
    const std::size_t start = random.below(static_cast<std::uint32_t>(buffer_size - length));
    expect_same_as_reference(std::span(block).subspan(start, length),
                             name + " cut at " + std::to_string(start));
  }
}

}  // namespace
}  // namespace cartpack
