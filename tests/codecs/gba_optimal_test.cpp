// The GBA BIOS formats' shortest-stream encoders: their blocks take the fewest bytes the
// format allows (before the padding), found by an exhaustive block search on every tiny
// input and by a plain dynamic program on a few KiB of each corpus kind; their streams
// decode back, never copy from 1 back, are never longer than the greedy ones, and take
// the documented choice among equally short streams.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
using test::concat;
using test::from_hex;
using test::to_hex;

struct shortest_format {
  const char* name;
  encoder_fn* greedy;
  encoder_fn* optimal;
  decoder_fn* decode;
  std::size_t (*read_length)(std::span<const std::uint8_t>);
  std::size_t (*exhaustive)(std::span<const std::uint8_t>);
  std::size_t (*plain)(std::span<const std::uint8_t>);
};

const shortest_format lz77{"gba_lz77",
                           test::encode_lz77,
                           test::encode_lz77_optimal,
                           decode_gba_lz77,
                           reference::gba_lz77_read_length,
                           reference::shortest_gba_lz77_exhaustive,
                           reference::shortest_gba_lz77_plain};
const shortest_format rl{"gba_rl",
                         encode_gba_rl,
                         test::encode_rl_optimal,
                         decode_gba_rl,
                         reference::gba_rl_read_length,
                         reference::shortest_gba_rl_exhaustive,
                         reference::shortest_gba_rl_plain};

std::vector<std::uint8_t> encode_with(encoder_fn* encode, std::span<const std::uint8_t> plain) {
  static std::vector<std::uint8_t> room(gba_lz77_max_stream_length);
  const encode_result encoded = encode(plain, room, test::workspace());
  EXPECT_EQ(encoded.status, codec_status::ok);
  const std::size_t length = encoded.status == codec_status::ok ? encoded.stream_length : 0;
  return {room.begin(), room.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Whether an LZ77 stream holds a copy from 1 back, which the VRAM routine cannot read.
bool copies_from_one_back(std::span<const std::uint8_t> stream) {
  const std::size_t size = read_gba_header(stream)->declared_size;
  std::size_t i = 4;
  std::size_t o = 0;
  while (o < size) {
    const std::uint8_t flags = stream[i++];
    for (int block = 0; block < 8 && o < size; ++block) {
      if ((flags & (0x80 >> block)) == 0) {
        ++i;
        ++o;
        continue;
      }
      if ((stream[i] & 0x0f) == 0 && stream[i + 1] == 0) return true;
      o += (stream[i] >> 4) + 3;
      i += 2;
    }
  }
  return false;
}

// The optimal stream decodes back to plain with its own length, is padded to a multiple
// of 4 and no longer than the greedy stream. Returns its length before the padding.
std::size_t check_optimal(const shortest_format& format, std::span<const std::uint8_t> plain, const std::string& what) {
  const std::vector<std::uint8_t> stream = encode_with(format.optimal, plain);
  std::vector<std::uint8_t> output(plain.size() + 64, 0xa5);
  const decode_result decoded = format.decode(stream, output);
  EXPECT_EQ(decoded.status, codec_status::ok) << format.name << ", " << what;
  EXPECT_EQ(decoded.stream_length, stream.size()) << format.name << ", " << what;
  EXPECT_EQ(decoded.decoded_length, plain.size()) << format.name << ", " << what;
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), output.begin())) << format.name << ", " << what;
  EXPECT_EQ(stream.size() % 4, 0u) << format.name << ", " << what;
  EXPECT_LE(stream.size(), encode_with(format.greedy, plain).size()) << format.name << ", " << what;
  if (&format == &lz77) {
    EXPECT_FALSE(copies_from_one_back(stream)) << what;
  }
  const std::size_t length = format.read_length(stream);
  EXPECT_EQ((length + 3) / 4 * 4, stream.size()) << format.name << ", " << what;
  return length;
}

std::string describe(std::span<const std::uint8_t> plain) { return "plain " + to_hex(plain); }

std::vector<std::uint8_t> text(std::string_view letters) { return {letters.begin(), letters.end()}; }

// The shortest streams as they come out, where the greedy choice is longer and where
// several streams are equally short: the order among those fixes the bytes.
TEST(GbaOptimal, WorkedCases) {
  test::check_encode_cases(test::encode_lz77_optimal, decode_gba_lz77, {
      {{}, from_hex("10 00 00 00"), "empty input: the header alone"},
      {bytes_of(8, 'a'), from_hex("10 08 00 00  20 61 61 30 01  00 00 00"), "a run: the greedy stream, never 1 back"},
      {text("baaabaaba"), from_hex("10 09 00 00  04 62 61 61 61 62 10 02"),
       "a literal, then a copy of 4 from 3 back, beats the greedy copy of 3 and two literals (9 bytes of blocks)"},
      {text("aaabaaaa"), from_hex("10 08 00 00  04 61 61 61 62 61 00 04"),
       "a literal and a copy of 3 cost the same here: the literal"},
      {text("aabaababa"), from_hex("10 09 00 00  18 61 61 62 00 02 00 01"),
       "copies of 3 and 4 from 3 back cost the same here: the shorter"},
      {text("babbababbba"), from_hex("10 0b 00 00  06 62 61 62 62 61 00 04 00 05  00 00"),
       "a copy of 3 where the longest match is 4: from that match's 5 back, not the nearest 2"},
  });
  test::check_encode_cases(test::encode_rl_optimal, decode_gba_rl, {
      {{}, from_hex("30 00 00 00"), "empty input: the header alone"},
      {bytes_of(132, 5), from_hex("30 84 00 00  80 05 fe 05"),
       "runs of 3 and 129 beat the greedy 130 and a literal of 2; the shorter first"},
      {text("xaaay"), from_hex("30 05 00 00  00 78 80 61 00 79  00 00"),
       "one literal of 5 costs the same: the shorter literal first, then the run"},
      {test::counting(129), concat({from_hex("30 81 00 00  00 00 7f"), test::counting(128, 1), from_hex("00")}),
       "129 bytes without runs: literals of 1 and 128, the shorter first"},
  });
}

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

// Every string over two byte values up to 12 bytes and over three up to 9.
class GbaEveryTinyString : public testing::TestWithParam<const shortest_format*> {};

TEST_P(GbaEveryTinyString, IsShortest) {
  const shortest_format& format = *GetParam();
  const std::uint8_t two[] = {0x00, 0x41};
  const std::uint8_t three[] = {0x00, 0x41, 0x42};
  const auto check = [&](const std::vector<std::uint8_t>& plain) {
    ASSERT_EQ(check_optimal(format, plain, describe(plain)), format.exhaustive(plain)) << format.name << ", "
                                                                                       << describe(plain);
  };
  for_every_string(two, 12, check);
  for_every_string(three, 9, check);
}

INSTANTIATE_TEST_SUITE_P(GbaOptimal, GbaEveryTinyString, testing::Values(&lz77, &rl),
                         [](const testing::TestParamInfo<const shortest_format*>& format) {
                           return std::string(format.param->name);
                         });

// Seeded strings of 11 to 40 bytes over two to four values, with runs in them, and for RL
// long runs and literal stretches around 128 and 130.
TEST(GbaOptimal, SeededShortStringsAreShortest) {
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
    const std::string what = describe(plain) + ", round " + std::to_string(round);
    ASSERT_EQ(check_optimal(lz77, plain, what), lz77.exhaustive(plain)) << what;
    ASSERT_EQ(check_optimal(rl, plain, what), rl.exhaustive(plain)) << what;
  }
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> plain;
    while (plain.size() < 600) {
      const auto byte = static_cast<std::uint8_t>(random.below(3));
      const std::size_t times = random.below(3) == 0 ? 1 + random.below(270) : 1 + random.below(3);
      plain.insert(plain.end(), times, byte);
    }
    const std::string what = "long runs, round " + std::to_string(round);
    ASSERT_EQ(check_optimal(rl, plain, what), rl.plain(plain)) << what;
  }
}

// A few KiB of every corpus kind against the plain dynamic programs.
TEST(GbaOptimal, CorpusMatchesPlainDynamicProgram) {
  for (const auto kind : test::all_corpus_kinds) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, 3000, 9);
    const std::string what(test::corpus_name(kind));
    EXPECT_EQ(check_optimal(lz77, plain, what), lz77.plain(plain)) << what;
    EXPECT_EQ(check_optimal(rl, plain, what), rl.plain(plain)) << what;
  }
  // Past the window: 6000 bytes, repeats from more than 4096 back.
  for (const auto kind : {test::corpus_kind::two_letter, test::corpus_kind::period_1500, test::corpus_kind::text}) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, 6000, 4);
    const std::string what = std::string(test::corpus_name(kind)) + ", 6000 bytes";
    EXPECT_EQ(check_optimal(lz77, plain, what), lz77.plain(plain)) << what;
  }
}

// Every corpus kind at the lengths around the copy, group, literal, run and window
// limits, seeded (the seed in the message).
TEST(GbaOptimal, RoundTripsOverLengthClasses) {
  for (const std::uint64_t seed : {1u, 77u}) {
    for (const auto kind : test::all_corpus_kinds) {
      for (const std::size_t size : {0, 1, 2, 3, 4, 5, 8, 9, 17, 18, 19, 128, 129, 130, 131, 4096, 4097, 4099, 30000}) {
        const std::vector<std::uint8_t> plain = test::make_corpus(kind, size, seed);
        const std::string what = std::string(test::corpus_name(kind)) + " seed " + std::to_string(seed) + ", size " +
                                 std::to_string(size);
        check_optimal(lz77, plain, what);
        check_optimal(rl, plain, what);
      }
    }
  }
}

// Whole blocks of every kind round-trip, no longer than greedy, never 1 back.
TEST(GbaOptimal, FullBlocksRoundTrip) {
  for (const auto kind : test::all_corpus_kinds) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 2);
    const std::string what(test::corpus_name(kind));
    check_optimal(lz77, plain, what);
    check_optimal(rl, plain, what);
  }
}

}  // namespace
}  // namespace cartpack
