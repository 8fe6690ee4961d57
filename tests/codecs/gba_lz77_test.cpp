// GBA LZ77: the worked cases, decode-only and malformed streams, the declared size's
// edges, both spans' limits, and the indexed encoder against the plain search.
#include <gtest/gtest.h>

#include "cartpack/codec.h"
#include "codecs/decode_cases.h"
#include "cartpack/gba.h"
#include "codecs/gba_codecs.h"
#include "reference/gba_reference.h"
#include "support/corpus.h"
#include "support/hex.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

using test::bytes_of;
using test::check_decode_cases;
using test::concat;
using test::decode_case;
using test::encode_case;
using test::from_hex;
using test::to_hex;

std::vector<std::uint8_t> text(std::string_view letters) { return {letters.begin(), letters.end()}; }

// 4096 bytes in which no 3 bytes ever come again: the 16-bit words 0 to 2047, high byte
// first. Every stretch of 3 is a word and a neighbour's byte, and none repeats.
std::vector<std::uint8_t> unrepeating_4096() {
  std::vector<std::uint8_t> bytes;
  for (std::size_t word = 0; word < 2048; ++word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xff));
  }
  return bytes;
}

// The blocks of bytes coded all as literals: a 00 flag byte before every 8.
std::vector<std::uint8_t> literal_groups(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> blocks;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (k % 8 == 0) blocks.push_back(0x00);
    blocks.push_back(bytes[k]);
  }
  return blocks;
}

// Encoding gives exactly this stream; decoding it, even with more bytes after it in the
// image, gives back the plain bytes and ends where the encoder did, padding included.
TEST(GbaLz77, WorkedCases) {
  const std::vector<std::uint8_t> far = unrepeating_4096();
  const std::vector<encode_case> cases = {
      {{}, from_hex("10 00 00 00"), "empty input: the header alone"},
      {text("A"), from_hex("10 01 00 00  00 41  00 00"), "one literal, padded to 8"},
      {text("abc"), from_hex("10 03 00 00  00 61 62 63"), "a stream that ends on a multiple of 4 has no padding"},
      {bytes_of(8, 'a'), from_hex("10 08 00 00  20 61 61 30 01  00 00 00"),
       "a run: two literals, then a copy from 2 back (never 1 back) that overlaps itself"},
      {text("abcdabc"), from_hex("10 07 00 00  08 61 62 63 64 00 03  00"), "a match of 3, the shortest copy"},
      {test::repeat(text("ab"), 10), from_hex("10 14 00 00  20 61 62 f0 01  00 00 00"),
       "a copy of 18, the longest, from distance 2, the nearest"},
      {test::repeat(text("ab"), 11), from_hex("10 16 00 00  20 61 62 f0 01 61 62  00"),
       "2 bytes left match but are no copy"},
      {text("abcxabcyabc"), from_hex("10 0b 00 00  0a 61 62 63 78 00 03 79 00 03  00 00"),
       "of equally long matches the nearest"},
      {text("abcdxabcyabcd"), from_hex("10 0d 00 00  05 61 62 63 64 78 00 04 79 10 08  00"),
       "a longer match wins over a nearer one"},
      {test::counting(9), from_hex("10 09 00 00  00 00 01 02 03 04 05 06 07  00 08  00"),
       "a flag byte opens every group of 8; the last group's unused bits are 0"},
      {concat({far, from_hex("00 00 00")}), concat({from_hex("10 03 10 00"), literal_groups(far), from_hex("80 0f ff 00")}),
       "a copy from 4096 back, the farthest"},
      {concat({far, from_hex("ff 00 00 00")}),
       concat({from_hex("10 04 10 00"), literal_groups(concat({far, from_hex("ff 00 00 00")})), from_hex("00 00 00")}),
       "the same bytes 4097 back are out of reach"},
  };
  test::check_encode_cases(test::encode_lz77, decode_gba_lz77, cases, from_hex("ee ee ee ee 00 ff 12"));
}

// Streams the encoder never writes, and streams that stop early. The output starts
// full of ee, which must never show through.
TEST(GbaLz77, DecodeCases) {
  const std::vector<decode_case> cases = {
      {from_hex("10 00 00 00  ff ff ff ff"), codec_status::ok, {}, 4, "a declared size of 0: the header alone"},
      {from_hex("10 04 00 00  40 61 00 00"), codec_status::ok, bytes_of(4, 'a'), 8,
       "a copy from 1 back (the WRAM routine's) is decoded"},
      {from_hex("10 05 00 00  40 61 f0 00  ee ee"), codec_status::ok, bytes_of(5, 'a'), 8,
       "a copy that would pass the declared size is cut there"},
      {from_hex("10 02 00 00  00 61 62  63 64"), codec_status::ok, text("ab"), 8,
       "decoding ends at the declared size: the group's other blocks are padding"},
      {from_hex("10 01 00 00  00 41"), codec_status::ok, text("A"), 6,
       "padding past the end of the stream is not counted"},
      {from_hex("10 01 00 00  7f 41 00 00"), codec_status::ok, text("A"), 8,
       "the flag bits of blocks past the size are not read"},
      {from_hex("11 00 00 00"), codec_status::bad_header, {}, 0, "reserved bits set"},
      {from_hex("1f 04 00 00  00 41 42 43 44"), codec_status::bad_header, {}, 0, "type byte 1f"},
      {from_hex("30 01 00 00  00 41 00 00"), codec_status::bad_header, {}, 0, "an RL stream"},
      {from_hex("00"), codec_status::bad_header, {}, 0, "the type byte is checked before the header's length"},
      {{}, codec_status::truncated, {}, 0, "an empty stream"},
      {from_hex("10 01 00"), codec_status::truncated, {}, 0, "a header cut short"},
      {from_hex("10 01 00 00"), codec_status::truncated, {}, 4, "no flag byte"},
      {from_hex("10 02 00 00  00 41"), codec_status::truncated, text("A"), 6, "a literal missing"},
      {from_hex("10 04 00 00  40 41 00"), codec_status::truncated, text("A"), 6, "a copy missing its second byte"},
      {from_hex("10 04 00 00  40 41 00 01"), codec_status::bad_reference, text("A"), 6,
       "a copy from 2 back after one byte"},
      {from_hex("10 03 00 00  80 00 00"), codec_status::bad_reference, {}, 5, "a copy before any output"},
  };
  check_decode_cases(decode_gba_lz77, cases);
}

// A stream of 'a' and then copies of 18 from 1 back, padded, for declared bytes
// (written for at most 65,636); cut_at is where the block that passes 65,536 bytes starts.
std::vector<std::uint8_t> run_stream(std::size_t declared, std::size_t& cut_at) {
  std::vector<std::uint8_t> stream = {0x10, static_cast<std::uint8_t>(declared),
                                      static_cast<std::uint8_t>(declared >> 8), static_cast<std::uint8_t>(declared >> 16)};
  const std::size_t size = std::min(declared, buffer_size + 100);
  std::size_t produced = 0;
  std::size_t flags_at = 0;
  for (std::size_t block = 0; produced < size; ++block) {
    if (block % 8 == 0) {
      flags_at = stream.size();
      stream.push_back(0);
    }
    const std::size_t count = block == 0 ? 1 : 18;
    if (produced < buffer_size && produced + count > buffer_size) cut_at = stream.size();
    if (block == 0) {
      stream.push_back('a');
    } else {
      stream[flags_at] = static_cast<std::uint8_t>(stream[flags_at] | 0x80 >> (block % 8));
      stream.insert(stream.end(), {0xf0, 0x00});
    }
    produced += count;
  }
  while (stream.size() % 4 != 0) stream.push_back(0);
  return stream;
}

// The declared size is the plain length up to 65,536; past that the first 65,536 bytes
// are decoded and the decoder says output_full at the block that would pass them, and
// the header still tells the job what the stream declared.
TEST(GbaLz77, DeclaredSizeEdges) {
  std::vector<std::uint8_t> plain(buffer_size, 0xee);
  std::size_t cut_at = 0;
  const std::vector<std::uint8_t> whole = run_stream(buffer_size, cut_at);
  EXPECT_EQ(to_hex(std::span(whole).first(4)), "10 00 00 01");
  const decode_result fits = decode_gba_lz77(whole, plain);
  EXPECT_EQ(fits.status, codec_status::ok);
  EXPECT_EQ(fits.decoded_length, buffer_size);
  EXPECT_EQ(fits.stream_length, whole.size());
  EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](std::uint8_t byte) { return byte == 'a'; }));

  for (const std::size_t declared : {buffer_size + 1, std::size_t{0xffffff}}) {
    SCOPED_TRACE(declared);
    const std::vector<std::uint8_t> stream = run_stream(declared, cut_at);
    std::fill(plain.begin(), plain.end(), 0xee);
    const decode_result over = decode_gba_lz77(stream, plain);
    EXPECT_EQ(over.status, codec_status::output_full);
    EXPECT_EQ(over.decoded_length, buffer_size);
    EXPECT_EQ(over.stream_length, cut_at);
    EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](std::uint8_t byte) { return byte == 'a'; }));
    ASSERT_TRUE(read_gba_header(stream).has_value());
    EXPECT_EQ(read_gba_header(stream)->declared_size, declared);
    EXPECT_EQ(read_gba_header(stream)->type, gba_lz77_type);
  }
  EXPECT_FALSE(read_gba_header(from_hex("10 00 00")).has_value());

  // A short span ends the same way, at the block that would pass it.
  std::vector<std::uint8_t> small(5, 0xee);
  const decode_result cut = decode_gba_lz77(from_hex("10 08 00 00  20 61 61 30 01"), small);
  EXPECT_EQ(cut.status, codec_status::output_full);
  EXPECT_EQ(cut.decoded_length, 5u);
  EXPECT_EQ(cut.stream_length, 7u);
  EXPECT_EQ(to_hex(small), "61 61 61 61 61");
}

TEST(GbaLz77, EncoderStopsAtTheEndOfTheStreamSpan) {
  // Literals, copies and a padded end: 4 + 9 + 9 + 4 bytes, padded to 28.
  const std::vector<std::uint8_t> plain = concat({test::counting(8), test::counting(8), text("xyzw"), text("xyz")});
  std::vector<std::uint8_t> full(gba_lz77_max_stream_length);
  const encode_result whole = test::encode_lz77(plain, full, test::workspace());
  ASSERT_EQ(whole.status, codec_status::ok);
  for (std::size_t room = 0; room <= whole.stream_length; ++room) {
    std::vector<std::uint8_t> stream(room + 8, 0xee);
    const encode_result encoded = test::encode_lz77(plain, std::span(stream).first(room), test::workspace());
    ASSERT_EQ(encoded.status, room < whole.stream_length ? codec_status::output_full : codec_status::ok)
        << "room " << room;
    for (std::size_t i = room; i < stream.size(); ++i) ASSERT_EQ(stream[i], 0xee) << "wrote past the span";
  }
}

TEST(GbaLz77, LongestStreamAndRefusals) {
  // Noise is all literals: 65,536 bytes and 8,192 flag bytes after the header, the most
  // any input takes.
  const std::vector<std::uint8_t> noise = test::make_corpus(test::corpus_kind::random, buffer_size, 3);
  std::vector<std::uint8_t> stream(gba_lz77_max_stream_length + 16);
  const encode_result encoded = test::encode_lz77(noise, stream, test::workspace());
  ASSERT_EQ(encoded.status, codec_status::ok);
  EXPECT_LE(encoded.stream_length, gba_lz77_max_stream_length);
  EXPECT_GT(encoded.stream_length, buffer_size);
  EXPECT_EQ(to_hex(std::span(stream).first(4)), "10 00 00 01");
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded = decode_gba_lz77(std::span(stream).first(encoded.stream_length), plain);
  ASSERT_EQ(decoded.status, codec_status::ok);
  EXPECT_EQ(decoded.stream_length, encoded.stream_length);
  EXPECT_TRUE(plain == noise);
  // One block's room is not enough for it.
  EXPECT_EQ(test::encode_lz77(noise, std::span(stream).first(buffer_size), test::workspace()).status, codec_status::output_full);
  // Nothing longer than a block is taken.
  const std::vector<std::uint8_t> too_long(buffer_size + 1, 0);
  EXPECT_EQ(test::encode_lz77(too_long, stream, test::workspace()).status, codec_status::input_too_long);
  EXPECT_EQ(test::encode_lz77_optimal(too_long, stream, test::workspace()).status, codec_status::input_too_long);
}

// Checks one input: the indexed encoder writes the plain search's stream, which decodes back.
void expect_same_as_reference(std::span<const std::uint8_t> input, const std::string& what) {
  SCOPED_TRACE(what + ", size " + std::to_string(input.size()));
  const std::vector<std::uint8_t> expected = reference::gba_lz77_encode(input);
  std::vector<std::uint8_t> stream(gba_lz77_max_stream_length);
  const encode_result encoded = test::encode_lz77(input, stream, test::workspace());
  ASSERT_EQ(encoded.status, codec_status::ok);
  stream.resize(encoded.stream_length);
  const auto [differs, _] = std::mismatch(stream.begin(), stream.end(), expected.begin(), expected.end());
  ASSERT_TRUE(stream == expected) << "streams of " << stream.size() << " and " << expected.size()
                                  << " bytes first differ at stream byte " << (differs - stream.begin());
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded = decode_gba_lz77(stream, plain);
  ASSERT_EQ(decoded.status, codec_status::ok);
  EXPECT_EQ(decoded.stream_length, stream.size());
  ASSERT_EQ(decoded.decoded_length, input.size());
  EXPECT_TRUE(std::equal(input.begin(), input.end(), plain.begin()));
}

constexpr std::uint64_t corpus_seed = 42;

// Every kind of corpus at the lengths around the key, copy, group and window limits.
TEST(GbaLz77, SameAsReferenceOnSmallCorpus) {
  for (const auto kind : test::all_corpus_kinds) {
    for (const std::size_t size : {0, 1, 2, 3, 4, 7, 8, 9, 10, 17, 18, 19, 20, 127, 128, 130, 1000, 4095, 4096, 4097,
                                   4098, 4099, 9000}) {
      expect_same_as_reference(test::make_corpus(kind, size, corpus_seed),
                               std::string(test::corpus_name(kind)) + " seed " + std::to_string(corpus_seed));
    }
  }
  // Hand-made shapes: runs around the copy limit, repeats at the window's edge, matches
  // that end the data, short alphabets that make every key length's chain long.
  std::vector<std::vector<std::uint8_t>> shapes;
  for (const std::size_t run : {2, 3, 4, 17, 18, 19, 20, 36, 37}) {
    shapes.push_back(concat({text("xy"), bytes_of(run, 9), text("z"), bytes_of(run, 9)}));
  }
  for (const std::size_t gap : {4093, 4094, 4095, 4096, 4097}) {
    shapes.push_back(concat({text("abcdefghijklmnopqrst"), test::make_corpus(test::corpus_kind::random, gap - 20, 1),
                             text("abcdefghijklmnopqrstu")}));
  }
  for (const std::uint32_t letters : {2u, 3u, 4u}) {
    test::seeded_random random{letters};
    std::vector<std::uint8_t> shape(6000);
    for (auto& byte : shape) byte = static_cast<std::uint8_t>(random.below(letters));
    shapes.push_back(shape);
  }
  for (std::size_t tail = 0; tail <= 10; ++tail) {
    shapes.push_back(concat({test::repeat(text("abcdefghij"), 3), text(std::string_view("abcdefghij").substr(0, tail))}));
  }
  for (std::size_t index = 0; index < shapes.size(); ++index) {
    expect_same_as_reference(shapes[index], "shape " + std::to_string(index));
  }
}

// Whole blocks, and seeded random cuts of them.
TEST(GbaLz77, SameAsReferenceOnWholeBlocks) {
  for (const auto kind : test::all_corpus_kinds) {
    const std::vector<std::uint8_t> block = test::make_corpus(kind, buffer_size, corpus_seed);
    const std::string name = std::string(test::corpus_name(kind)) + " seed " + std::to_string(corpus_seed);
    expect_same_as_reference(block, name);
    test::seeded_random random{corpus_seed};
    const std::size_t length = random.below(20000);
    const std::size_t start = random.below(static_cast<std::uint32_t>(buffer_size - length));
    expect_same_as_reference(std::span(block).subspan(start, length), name + " cut at " + std::to_string(start));
  }
}

}  // namespace
}  // namespace cartpack
