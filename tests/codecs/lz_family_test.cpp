// The LZ family's encoders and decoders as a whole: round trips over every corpus kind and
// length class, the members' streams told apart, the shortest length on every tiny string
// (an exhaustive search) and the very stream of the plain dynamic program on a few KiB of
// every kind, the bounds of both spans, and streams that do not depend on what ran before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "codecs/lz_family_table.h"
#include "codecs/lz_members.h"
#include "support/corpus.h"

namespace cartpack {
namespace {

using test::from_hex;
using test::lz_codec;
using test::lz_codecs;
using test::lz_encode;
using test::to_hex;

// Decodes stream into an output with room to spare, which must come back as plain with
// the whole stream taken.
void expect_decodes_to(const lz_codec& codec, std::span<const std::uint8_t> stream, std::span<const std::uint8_t> plain,
                       const std::string& what) {
  std::vector<std::uint8_t> output(buffer_size + 64, 0xa5);
  const decode_result decoded = codec.decode(stream, output);
  ASSERT_EQ(decoded.status, codec_status::ok) << codec.name << ", " << what;
  EXPECT_EQ(decoded.stream_length, stream.size()) << codec.name << ", " << what;
  ASSERT_EQ(decoded.decoded_length, plain.size()) << codec.name << ", " << what;
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), output.begin())) << codec.name << ", " << what;
}

class LzFamily : public testing::TestWithParam<std::string_view> {
 protected:
  const lz_codec& codec() const { return test::lz_codec_named(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Members, LzFamily, testing::Values("lz1", "lz2", "lz3", "lz5", "hal"),
                         [](const testing::TestParamInfo<std::string_view>& member) { return std::string(member.param); });

TEST_P(LzFamily, CorpusRoundTripsAtEveryLengthClass) {
  const std::size_t lengths[] = {0, 1, 2, 3, 31, 32, 33, 1023, 1024, 1025, 4096, 32767, 32768, 32769, 65535, 65536};
  for (const auto kind : test::all_corpus_kinds) {
    const std::vector<std::uint8_t> data = test::make_corpus(kind, buffer_size, 5);
    for (const std::size_t length : lengths) {
      const std::span<const std::uint8_t> plain = std::span(data).first(length);
      const std::string what = std::string(test::corpus_name(kind)) + ", " + std::to_string(length) + " bytes";
      expect_decodes_to(codec(), lz_encode(codec(), plain), plain, what);
    }
  }
}

// Every string over two byte values up to 12 bytes and over three up to 9: the stream is
// as short as any the decoder reads back. The values give every command something to do:
// 00 ff are each other's inverse and ff 00 counts up; 00 01 80 hold a bit-reversed pair;
// 41 42 count up, be is 41 inverted.
TEST_P(LzFamily, EveryTinyStringIsShortest) {
  const auto check = [&](const std::vector<std::uint8_t>& plain) {
    const std::vector<std::uint8_t> stream = lz_encode(codec(), plain);
    ASSERT_EQ(stream.size(), test::lz_shortest_exhaustive(codec().member, plain)) << to_hex(plain);
    expect_decodes_to(codec(), stream, plain, to_hex(plain));
  };
  const auto every_string = [&](std::span<const std::uint8_t> values, std::size_t longest) {
    std::vector<std::uint8_t> plain;
    for (std::size_t length = 0; length <= longest; ++length) {
      std::vector<std::size_t> digits(length, 0);
      for (;;) {
        plain.resize(length);
        for (std::size_t k = 0; k < length; ++k) plain[k] = values[digits[k]];
        check(plain);
        std::size_t k = 0;
        while (k < length && ++digits[k] == values.size()) digits[k++] = 0;
        if (k == length) break;
      }
    }
  };
  const std::uint8_t two[][2] = {{0x00, 0xff}, {0x41, 0x42}};
  const std::uint8_t three[][3] = {{0x00, 0x01, 0x80}, {0x41, 0x42, 0xbe}};
  for (const auto& values : two) every_string(values, 12);
  for (const auto& values : three) every_string(values, 9);
}

// 3000 bytes of every kind: the encoder's stream is the plain dynamic program's, byte for byte.
TEST_P(LzFamily, CorpusMatchesPlainDynamicProgram) {
  for (const auto kind : test::all_corpus_kinds) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, 3000, 9);
    EXPECT_EQ(to_hex(lz_encode(codec(), plain)), to_hex(test::lz_shortest_plain(codec().member, plain)))
        << test::corpus_name(kind);
  }
}

// Short strings dense with runs, patterns and their transforms, against the plain program.
TEST_P(LzFamily, SeededStringsMatchPlainDynamicProgram) {
  test::seeded_random random{17};
  const std::uint8_t values[] = {0x00, 0xff, 0x01, 0x80, 0x41, 0xbe};
  for (int round = 0; round < 2000; ++round) {
    const std::size_t length = 1 + random.below(80);
    const std::uint32_t letters = 1 + random.below(6);
    std::vector<std::uint8_t> plain;
    while (plain.size() < length) {
      const std::uint8_t byte = values[random.below(letters)];
      const std::size_t times = random.below(4) == 0 ? 1 + random.below(8) : 1;
      for (std::size_t t = 0; t < times && plain.size() < length; ++t) plain.push_back(byte);
      // Now and then the bytes so far again, backwards, inverted or bit-reversed.
      if (random.below(8) == 0 && plain.size() > 2) {
        const std::size_t from = random.below(static_cast<std::uint32_t>(plain.size() - 1));
        const std::size_t count = 1 + random.below(static_cast<std::uint32_t>(plain.size() - from));
        const std::uint32_t how = random.below(3);
        for (std::size_t k = 0; k < count && plain.size() < length; ++k) {
          const std::uint8_t source = how == 0 ? plain[from + count - 1 - k] : plain[from + k];
          plain.push_back(how == 1 ? static_cast<std::uint8_t>(~source) : how == 2 ? lz_reverse_bits(source) : source);
        }
      }
    }
    ASSERT_EQ(to_hex(lz_encode(codec(), plain)), to_hex(test::lz_shortest_plain(codec().member, plain)))
        << "round " << round << ", plain " << to_hex(plain);
  }
}

TEST_P(LzFamily, DecodeStopsAtTheEndOfTheOutput) {
  // 64 fills of 1024 zeros make 64 KiB; the literal after them would pass it.
  std::vector<std::uint8_t> stream;
  for (int k = 0; k < 64; ++k) stream.insert(stream.end(), {0xe7, 0xff, 0x00});
  stream.insert(stream.end(), {0x00, 0x41, 0xff});
  // Even where the output span is longer: no member writes past 64 KiB.
  std::vector<std::uint8_t> output(buffer_size + 100, 0xa5);
  const decode_result full = codec().decode(stream, output);
  EXPECT_EQ(full.status, codec_status::output_full);
  EXPECT_EQ(full.decoded_length, buffer_size);
  EXPECT_EQ(full.stream_length, 192u);
  EXPECT_EQ(output[buffer_size], 0xa5);
  // Exactly 64 KiB decodes.
  stream.resize(192);
  stream.push_back(0xff);
  EXPECT_EQ(codec().decode(stream, output).status, codec_status::ok);
  // A span shorter than a fill: nothing of it written.
  std::vector<std::uint8_t> small(8, 0xa5);
  const decode_result cut = codec().decode(from_hex("00 41 24 07 ff"), std::span(small).first(3));
  EXPECT_EQ(cut.status, codec_status::output_full);
  EXPECT_EQ(cut.decoded_length, 1u);
  EXPECT_EQ(cut.stream_length, 2u);
  EXPECT_EQ(to_hex(small), "41 a5 a5 a5 a5 a5 a5 a5");
}

// Too long an input is refused before anything else; a stream span one byte short is
// output_full with nothing written past it, and nothing at all.
TEST_P(LzFamily, RefusalsAndShortSpans) {
  const std::vector<std::uint8_t> too_long(buffer_size + 1, 0);
  std::vector<std::uint8_t> room(2 * buffer_size);
  EXPECT_EQ(codec().encode(too_long, room, test::workspace()).status, codec_status::input_too_long);
  for (const std::size_t length : {std::size_t{0}, std::size_t{2048}}) {
    const std::vector<std::uint8_t> text = test::make_corpus(test::corpus_kind::text, length, 3);
    const std::size_t needed = lz_encode(codec(), text).size();
    std::vector<std::uint8_t> guarded(needed + 16, 0xa5);
    const encode_result short_by_one = codec().encode(text, std::span(guarded).first(needed - 1), test::workspace());
    EXPECT_EQ(short_by_one.status, codec_status::output_full);
    EXPECT_TRUE(std::all_of(guarded.begin(), guarded.end(), [](std::uint8_t byte) { return byte == 0xa5; }));
    EXPECT_EQ(codec().encode(text, std::span(guarded).first(needed), test::workspace()).status,
              codec_status::ok);
  }
}

// Nothing a call left in the workspace changes a stream, and a fresh workspace full of
// leftovers gives the same one.
TEST_P(LzFamily, SameInputSameBytesWhateverRanBefore) {
  const std::vector<std::uint8_t> tiles = test::make_corpus(test::corpus_kind::tiles, 4096, 1);
  const std::vector<std::uint8_t> first = lz_encode(codec(), tiles);
  lz_encode(codec(), test::make_corpus(test::corpus_kind::two_letter, buffer_size, 1));
  EXPECT_EQ(lz_encode(codec(), tiles), first);
  const std::unique_ptr<encoder_workspace> other = make_encoder_workspace();
  ASSERT_NE(other, nullptr);
  std::memset(other->tables, 0x5a, sizeof other->tables);
  std::vector<std::uint8_t> room(2 * buffer_size);
  const encode_result encoded = codec().encode(tiles, room, *other);
  ASSERT_EQ(encoded.status, codec_status::ok);
  EXPECT_EQ(to_hex(std::span(room).first(encoded.stream_length)), to_hex(first));
}

// The members' streams differ in small ways: read with LZ2's decoder, an LZ1 stream takes
// its addresses high byte first, and its copies read other bytes or fail.
TEST(LzFamilyMembers, Lz1StreamReadAsLz2GivesOtherBytes) {
  const lz_codec& lz1 = test::lz_codec_named("lz1");
  const lz_codec& lz2 = test::lz_codec_named("lz2");
  const std::vector<std::uint8_t> plain = from_hex("99 41 5a 17 c3 41 5a 17 c3");
  const std::vector<std::uint8_t> stream = lz_encode(lz1, plain);
  ASSERT_EQ(to_hex(stream), "04 99 41 5a 17 c3 83 01 00 ff");
  std::vector<std::uint8_t> output(buffer_size);
  const decode_result as_lz2 = lz2.decode(stream, output);
  EXPECT_EQ(as_lz2.status, codec_status::bad_reference);  // address 0100 lies past the output
  // 00 .. ff, 80 .. 7f, then a copy of 4 from 01 00: address 0001 in LZ1, 0100 in LZ2.
  const std::vector<std::uint8_t> both = from_hex("ec ff 00 ec ff 80 83 01 00 ff");
  for (const auto& [codec, copied] : {std::pair{&lz1, "01 02 03 04"}, std::pair{&lz2, "80 81 82 83"}}) {
    const decode_result read = codec->decode(both, output);
    ASSERT_EQ(read.status, codec_status::ok) << codec->name;
    EXPECT_EQ(read.decoded_length, 516u);
    EXPECT_EQ(to_hex(std::span(output).subspan(512, 4)), copied) << codec->name;
  }
  for (const auto kind : {test::corpus_kind::text, test::corpus_kind::tiles, test::corpus_kind::tilemap}) {
    const std::vector<std::uint8_t> data = test::make_corpus(kind, 4096, 2);
    const std::vector<std::uint8_t> lz1_stream = lz_encode(lz1, data);
    const decode_result read = lz2.decode(lz1_stream, output);
    const bool same = read.status == codec_status::ok && read.decoded_length == data.size() &&
                      std::equal(data.begin(), data.end(), output.begin());
    EXPECT_FALSE(same) << test::corpus_name(kind);
    expect_decodes_to(lz1, lz1_stream, data, std::string(test::corpus_name(kind)));
  }
}

}  // namespace
}  // namespace cartpack
