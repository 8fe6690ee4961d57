// The shortest-stream encoders: their length is the least the format allows, found by an
// exhaustive token search on every tiny input and by a plain dynamic program on a few KiB
// of each corpus kind; their streams decode back; they refuse what the greedy encoders
// refuse and never write past their span.
//
// sprite and nametable have no second encoder: the greedy one is already shortest, and
// the exhaustive searches below show it. A sprite record costs 2 bytes plus one per byte
// of the group that is not its common byte, so the most frequent byte is the best common
// byte there is. A nametable pair costs 4 bytes and a raw word 2, so a value held by k
// words is best as a pair when k >= 3 and costs the same either way when k = 2; a later
// pair that overwrites words of an earlier one only adds its 4 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cartpack/codec.h"
#include "cartpack/format_table.h"
#include "codecs/lz_members.h"
#include "reference/shortest_reference.h"
#include "support/corpus.h"
#include "support/hex.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

using test::from_hex;
using test::to_hex;

struct shortest_format {
  std::string_view name;
  encoder_fn* greedy;
  encoder_fn* optimal;
  decoder_fn* decode;
  std::function<std::size_t(std::span<const std::uint8_t>)> exhaustive;
  std::size_t group;    // plain lengths are multiples of this
  std::size_t longest;  // the longest plain input a block and the format's count take, in whole pairs
};

// The plain search that finds each format's shortest stream length.
std::function<std::size_t(std::span<const std::uint8_t>)> exhaustive_search(std::string_view name) {
  if (name == "default") return test::shortest_default_exhaustive;
  if (name == "gb") return test::shortest_gb_exhaustive;
  if (name == "rampart") return [](auto plain) { return test::shortest_run_length_exhaustive(plain, true); };
  if (name == "gyruss") return [](auto plain) { return test::shortest_run_length_exhaustive(plain, false); };
  if (name == "oni2") return test::shortest_oni2_exhaustive;
  if (name == "sprite") return test::shortest_sprite_exhaustive;
  if (name == "nametable") return test::shortest_nametable_exhaustive;
  for (const test::lz_codec& codec : test::lz_codecs()) {
    if (codec.name == name) return [member = codec.member](auto plain) { return test::lz_shortest_exhaustive(member, plain); };
  }
  return nullptr;
}

// Every format of the codec table, each with its plain search: a format without one
// fails here. The GBA formats, whose streams run past a block, have their proofs of their
// own (gba_optimal_test.cpp), over the same kinds of input.
const std::vector<shortest_format>& formats() {
  static const std::vector<shortest_format> table = [] {
    std::vector<shortest_format> found;
    for (const codec_format& format : codec_formats()) {
      if (format.name.starts_with("gba_")) continue;
      auto exhaustive = exhaustive_search(format.name);
      if (!exhaustive) {
        ADD_FAILURE() << format.name << " has no plain search of its shortest stream";
        continue;
      }
      found.push_back({format.name, format.encode, format.encode_optimal, format.decode, std::move(exhaustive),
                       format.plain_multiple, std::min(buffer_size, format.max_plain_length) / 2 * 2});
    }
    return found;
  }();
  return table;
}

const shortest_format& format_named(std::string_view name) {
  for (const auto& format : formats()) {
    if (format.name == name) return format;
  }
  std::abort();
}

// What the decoder must give back: oni2 codes whole 2-byte groups, an odd length with a
// 00 after it and an empty input as one group 00 00.
std::vector<std::uint8_t> decoded_form(const shortest_format& format, std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> expected(plain.begin(), plain.end());
  if (format.name == "oni2") {
    if (expected.empty()) expected.push_back(0);
    if (expected.size() % 2 == 1) expected.push_back(0);
  }
  return expected;
}

// The room is allocated once: the tiny-input tests encode some hundred thousand times.
std::vector<std::uint8_t> encode_with(encoder_fn* encode, std::span<const std::uint8_t> plain) {
  static std::vector<std::uint8_t> room(2 * buffer_size);
  const encode_result encoded = encode(plain, room, test::workspace());
  EXPECT_EQ(encoded.status, codec_status::ok);
  const std::size_t length = encoded.status == codec_status::ok ? encoded.stream_length : 0;
  return {room.begin(), room.begin() + static_cast<std::ptrdiff_t>(length)};
}

// The optimal stream decodes back to plain with its own length, and is no longer than the
// greedy stream. Returns its length.
std::size_t check_optimal(const shortest_format& format, std::span<const std::uint8_t> plain, const std::string& what) {
  const std::vector<std::uint8_t> stream = encode_with(format.optimal, plain);
  const std::vector<std::uint8_t> expected = decoded_form(format, plain);
  // Room for more than the plain bytes, so a stream that decodes to more shows.
  std::vector<std::uint8_t> output(expected.size() + 64, 0xa5);
  const decode_result decoded = format.decode(stream, output);
  EXPECT_EQ(decoded.status, codec_status::ok) << format.name << ", " << what;
  EXPECT_EQ(decoded.stream_length, stream.size()) << format.name << ", " << what;
  EXPECT_EQ(decoded.decoded_length, expected.size()) << format.name << ", " << what;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output.begin())) << format.name << ", " << what;
  EXPECT_LE(stream.size(), encode_with(format.greedy, plain).size()) << format.name << ", " << what;
  return stream.size();
}

std::string describe(std::span<const std::uint8_t> plain) { return "plain " + to_hex(plain); }

// Every string of length 0 to longest over the given byte values.
void for_every_string(std::span<const std::uint8_t> values, std::size_t longest,
                      const std::function<void(const std::vector<std::uint8_t>&)>& check) {
  std::vector<std::uint8_t> plain;
  std::vector<std::size_t> digits;
  for (std::size_t length = 0; length <= longest; ++length) {
    digits.assign(length, 0);
    for (;;) {
      plain.resize(length);
      for (std::size_t k = 0; k < length; ++k) plain[k] = values[digits[k]];
      check(plain);
      std::size_t k = 0;
      while (k < length && ++digits[k] == values.size()) digits[k++] = 0;
      if (k == length) break;
    }
  }
}

// The formats of the codec table that take plain bytes of any length.
std::vector<std::string_view> byte_format_names() {
  std::vector<std::string_view> names;
  for (const codec_format& format : codec_formats()) {
    if (format.plain_multiple == 1 && !format.name.starts_with("gba_")) names.push_back(format.name);
  }
  return names;
}

// The byte formats on every string over two byte values up to 12 bytes and over three up
// to 9: the values are close enough to make runs and patterns out of and far enough apart
// to matter bitwise. One test per format, so they run side by side.
class EveryTinyString : public testing::TestWithParam<std::string_view> {};

TEST_P(EveryTinyString, IsShortest) {
  const shortest_format& format = format_named(GetParam());
  const std::uint8_t two[] = {0x00, 0x41};
  const std::uint8_t three[] = {0x00, 0x41, 0x42};
  const auto check = [&](const std::vector<std::uint8_t>& plain) {
    const std::size_t length = check_optimal(format, plain, describe(plain));
    ASSERT_EQ(length, format.exhaustive(plain)) << format.name << ", " << describe(plain);
  };
  for_every_string(two, 12, check);
  for_every_string(three, 9, check);
}

INSTANTIATE_TEST_SUITE_P(Optimal, EveryTinyString, testing::ValuesIn(byte_format_names()),
                         [](const testing::TestParamInfo<std::string_view>& format) { return std::string(format.param); });

// Seeded strings of 11 to 40 bytes, over two to four values, with runs and repeats in them.
TEST(Optimal, SeededShortStringsAreShortest) {
  test::seeded_random random{12};
  for (int round = 0; round < 1000; ++round) {
    const std::size_t length = 11 + random.below(30);
    const std::uint32_t letters = 2 + random.below(3);
    std::vector<std::uint8_t> plain;
    while (plain.size() < length) {
      const auto byte = static_cast<std::uint8_t>(0x30 + random.below(letters));
      const std::size_t times = random.below(4) == 0 ? 1 + random.below(6) : 1;
      for (std::size_t t = 0; t < times && plain.size() < length; ++t) plain.push_back(byte);
    }
    for (const auto& format : formats()) {
      if (format.group != 1) continue;
      const std::size_t found = check_optimal(format, plain, describe(plain) + ", round " + std::to_string(round));
      ASSERT_EQ(found, format.exhaustive(plain)) << format.name << ", " << describe(plain);
    }
  }
}

// sprite: every group over three byte values and over two; the greedy encoder is the one
// checked, as it is the format's shortest.
TEST(Optimal, SpriteGreedyIsShortestOnEveryGroup) {
  const shortest_format& format = format_named("sprite");
  const std::uint8_t two[] = {0x00, 0xff};
  const std::uint8_t three[] = {0x00, 0x55, 0xff};
  const auto check = [&](const std::vector<std::uint8_t>& plain) {
    if (plain.size() != 8) return;
    ASSERT_EQ(check_optimal(format, plain, describe(plain)), format.exhaustive(plain)) << describe(plain);
  };
  for_every_string(two, 8, check);
  for_every_string(three, 8, check);
}

// nametable: groups of words over two to four values, seeded, and the worked shapes (all
// one value, values held twice, a value held by most words).
TEST(Optimal, NametableGreedyIsShortestOnGroups) {
  const shortest_format& format = format_named("nametable");
  std::vector<std::vector<std::uint16_t>> groups = {
      std::vector<std::uint16_t>(16, 0x2001),
      {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
      {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 1},
  };
  test::seeded_random random{5};
  for (int round = 0; round < 40; ++round) {
    const std::uint32_t values = 2 + random.below(3);
    std::vector<std::uint16_t> words(16);
    for (auto& word : words) word = static_cast<std::uint16_t>(0x1200 + random.below(values));
    groups.push_back(words);
  }
  for (const auto& words : groups) {
    std::vector<std::uint8_t> plain;
    for (const std::uint16_t word : words) {
      plain.push_back(static_cast<std::uint8_t>(word & 0xff));
      plain.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    ASSERT_EQ(check_optimal(format, plain, describe(plain)), format.exhaustive(plain)) << describe(plain);
  }
}

// A few KiB of every corpus kind against the plain dynamic programs (and the run-length
// formats' token search, which is cheap enough there).
TEST(Optimal, CorpusMatchesPlainDynamicProgram) {
  for (const auto kind : test::all_corpus_kinds) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, 3000, 9);
    const std::string what(test::corpus_name(kind));
    EXPECT_EQ(check_optimal(format_named("default"), plain, what), test::shortest_default_plain(plain)) << what;
    EXPECT_EQ(check_optimal(format_named("gb"), plain, what), test::shortest_gb_plain(plain)) << what;
    EXPECT_EQ(check_optimal(format_named("rampart"), plain, what), test::shortest_run_length_exhaustive(plain, true))
        << what;
    EXPECT_EQ(check_optimal(format_named("gyruss"), plain, what), test::shortest_run_length_exhaustive(plain, false))
        << what;
    EXPECT_EQ(check_optimal(format_named("oni2"), plain, what), test::shortest_oni2_exhaustive(plain)) << what;
  }
}

// Runs and patterns of every width, long and short, broken by a few other bytes and
// coming back: the period windows are left and refilled many times.
TEST(Optimal, RepeatsWithBreaksMatchPlainDynamicProgram) {
  test::seeded_random random{31};
  for (int round = 0; round < 6; ++round) {
    std::vector<std::uint8_t> plain;
    while (plain.size() < 3000) {
      const std::size_t width = random.below(3) == 0 ? 1 : 2 * (1 + random.below(30));
      std::vector<std::uint8_t> unit(width);
      for (auto& byte : unit) byte = static_cast<std::uint8_t>(random.below(4));
      const std::size_t length = random.below(2) == 0 ? random.below(4 * static_cast<std::uint32_t>(width) + 8)
                                                      : random.below(1500);
      for (std::size_t k = 0; k < length; ++k) plain.push_back(unit[k % width]);
      for (std::uint32_t k = random.below(4); k > 0; --k) plain.push_back(random.byte());
    }
    const std::string what = "round " + std::to_string(round);
    EXPECT_EQ(check_optimal(format_named("default"), plain, what), test::shortest_default_plain(plain)) << what;
    EXPECT_EQ(check_optimal(format_named("gb"), plain, what), test::shortest_gb_plain(plain)) << what;
    EXPECT_EQ(check_optimal(format_named("rampart"), plain, what), test::shortest_run_length_exhaustive(plain, true))
        << what;
  }
}

// A random block repeated at periods about the window's reach (gb: 255 back at most): a
// copy from exactly one period back is there or one byte out of reach.
TEST(Optimal, PeriodsAtTheWindowEdgeMatchPlainDynamicProgram) {
  test::seeded_random random{44};
  for (const std::size_t period : {254u, 255u, 256u, 257u}) {
    std::vector<std::uint8_t> unit(period);
    for (auto& byte : unit) byte = random.byte();
    std::vector<std::uint8_t> plain;
    for (std::size_t k = 0; k < 5 * period; ++k) plain.push_back(unit[k % period]);
    const std::string what = "period " + std::to_string(period);
    EXPECT_EQ(check_optimal(format_named("gb"), plain, what), test::shortest_gb_plain(plain)) << what;
  }
}

// Whole blocks of every kind round-trip, no longer than greedy.
TEST(Optimal, FullBlocksRoundTrip) {
  for (const auto kind : test::all_corpus_kinds) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 2);
    for (const auto& format : formats()) {
      const std::size_t length = format.longest;
      const std::span<const std::uint8_t> block = std::span(plain).first(length);
      std::vector<std::uint8_t> stream(2 * buffer_size);
      if (format.optimal(block, stream, test::workspace()).status != codec_status::ok) continue;  // too long for its block
      check_optimal(format, block, std::string(test::corpus_name(kind)));
    }
  }
}

// The tokens the greedy encoders never write, where they make the stream shortest.
TEST(Optimal, WorkedStreams) {
  struct worked {
    const char* format;
    std::vector<std::uint8_t> plain;
    std::vector<std::uint8_t> stream;
    const char* shows;
  };
  const std::vector<worked> cases = {
      {"default", from_hex("41 42 43 44 58 58 58 58 58 58 41 42 43 44 59 59 59 59 59"),
       from_hex("04 41 42 43 44 80 06 58 fc 04 00 00 80 05 59 00"), "a copy of 4 between two runs"},
      {"default", from_hex("41 41 41"), from_hex("80 03 41 00"), "a run of 3"},
      {"default", from_hex("41 42 43 44 45 46 41 42 43 44 45 46 41 42 43 44 45 46"),
       from_hex("8c 03 41 42 43 44 45 46 00"), "a pattern of three words"},
      {"default", from_hex("41 41 41 41"), from_hex("80 04 41 00"), "a run may take in the last byte"},
      {"gb", from_hex("41 42 41 43"), from_hex("00 06 04 41 42 41 43 00"), "literals where a copy of 1 ties"},
      {"gb", from_hex("41 41 41 41"), from_hex("00 05 01 41 83 01 00"), "a copy of 3 at distance 1"},
      {"rampart", from_hex("41 41 41 41 42 42"), from_hex("04 41 02 42 ff"), "a run of 2"},
      {"gyruss", from_hex("41 41 42 42"), from_hex("02 41 02 42 ff"), "runs of 2"},
      {"oni2", from_hex("00 00 00 00"), from_hex("08 00 ff"), "the first pair code (0, 0) repeats the decoder's start"},
      {"oni2", from_hex("ff ff"), from_hex("04 00 7f"), "a new pair code, then repeats, as greedy"},
  };
  for (const auto& c : cases) {
    const shortest_format& format = format_named(c.format);
    EXPECT_EQ(to_hex(encode_with(format.optimal, c.plain)), to_hex(c.stream)) << c.format << ": " << c.shows;
    check_optimal(format, c.plain, c.shows);
  }
  // rampart's 256-byte literal: 257 bytes where 126 + 126 + 4 take 259.
  std::vector<std::uint8_t> counting(256);
  for (std::size_t k = 0; k < counting.size(); ++k) counting[k] = static_cast<std::uint8_t>(k);
  const std::vector<std::uint8_t> stream = encode_with(encode_rampart_optimal, counting);
  ASSERT_EQ(stream.size(), 258u);
  EXPECT_EQ(stream[0], 0x80);
}

// What the greedy encoders refuse, the optimal ones refuse too; a span too short for the
// stream is output_full, with nothing written past it. Past 64 KiB the run-length
// formats' optimal encoders refuse as well (their tables are sized for a block), where
// the greedy ones, which keep no table, would go on.
TEST(Optimal, RefusalsAndShortSpans) {
  const std::vector<std::uint8_t> too_long(buffer_size + 1, 0);
  std::vector<std::uint8_t> stream(2 * buffer_size);
  for (const auto& format : formats()) {
    const codec_status greedy = format.greedy(too_long, stream, test::workspace()).status;
    EXPECT_EQ(format.optimal(too_long, stream, test::workspace()).status, greedy == codec_status::ok ? codec_status::input_too_long : greedy)
        << format.name;
  }
  EXPECT_EQ(encode_oni2_optimal(std::span(too_long).first(32768), stream, test::workspace()).status, codec_status::input_too_long);
  EXPECT_EQ(encode_oni2_optimal(std::span(too_long).first(32767), stream, test::workspace()).status, codec_status::ok);
  // gb: noise needs more than the count field holds.
  const std::vector<std::uint8_t> noise = test::make_corpus(test::corpus_kind::random, buffer_size, 7);
  EXPECT_EQ(encode_gb_optimal(noise, stream, test::workspace()).status, codec_status::output_full);
  EXPECT_EQ(encode_gb(noise, stream, test::workspace()).status, codec_status::output_full);

  const std::vector<std::uint8_t> text = test::make_corpus(test::corpus_kind::text, 2048, 3);
  for (const auto& format : formats()) {
    const std::size_t length = encode_with(format.optimal, text).size();
    std::vector<std::uint8_t> guarded(length + 16, 0xa5);
    const encode_result short_by_one = format.optimal(text, std::span(guarded).first(length - 1), test::workspace());
    EXPECT_EQ(short_by_one.status, codec_status::output_full) << format.name;
    EXPECT_TRUE(std::all_of(guarded.begin() + static_cast<std::ptrdiff_t>(length - 1), guarded.end(),
                            [](std::uint8_t byte) { return byte == 0xa5; }))
        << format.name;
    EXPECT_EQ(format.optimal(text, std::span(guarded).first(length), test::workspace()).status, codec_status::ok) << format.name;
  }
}

// Nothing an earlier call left in the workspace changes a stream.
TEST(Optimal, SameInputSameBytesWhateverRanBefore) {
  const std::vector<std::uint8_t> tiles = test::make_corpus(test::corpus_kind::tiles, 4096, 1);
  const std::vector<std::uint8_t> zeros = test::make_corpus(test::corpus_kind::zeros, buffer_size, 1);
  for (const auto& format : formats()) {
    const std::vector<std::uint8_t> first = encode_with(format.optimal, tiles);
    std::vector<std::uint8_t> stream(2 * buffer_size);
    format.optimal(std::span(zeros).first(format.longest), stream, test::workspace());
    EXPECT_EQ(encode_with(format.optimal, tiles), first) << format.name;
  }
}

}  // namespace
}  // namespace cartpack
