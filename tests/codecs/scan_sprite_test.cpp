// The call search: the pattern's edges, near misses, block offsets, and a seeded
// comparison with a search that tests every position one by one.
#include <gtest/gtest.h>

#include "scan/nametable_calls.h"
#include "support/corpus.h"
#include "support/hex.h"

namespace cartpack {
namespace {

using test::concat;
using test::from_hex;
using test::repeat;

// PEA bank, PEA address, PEA 2000, JSL $C00D49.
std::vector<std::uint8_t> call(std::uint8_t bank, std::uint16_t address) {
  return {0xf4, bank, 0x00, 0xf4, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
          0xf4, 0x00, 0x20, 0x22, 0x49, 0x0d, 0xc0};
}
std::vector<std::uint8_t> filler(std::size_t count, std::uint8_t value = 0xea) {
  return std::vector<std::uint8_t>(count, value);
}

struct found_call {
  std::size_t position;
  std::uint32_t block_offset;
  bool operator==(const found_call&) const = default;
};

std::vector<found_call> find_all(std::span<const std::uint8_t> image) {
  std::vector<found_call> calls;
  for (std::size_t p = find_nametable_call(image, 0); p < image.size(); p = find_nametable_call(image, p + 1)) {
    calls.push_back({p, call_block_offset(image, p)});
  }
  return calls;
}

std::string describe(const std::vector<found_call>& calls) {
  std::string text;
  for (const found_call& c : calls) {
    char line[48];
    std::snprintf(line, sizeof line, "%zx:%x ", c.position, c.block_offset);
    text += line;
  }
  return text;
}

struct scan_case {
  std::vector<std::uint8_t> image;
  std::vector<found_call> calls;
  const char* shows;
};

TEST(ScanSprite, Cases) {
  std::vector<std::uint8_t> any_unused = call(0xc3, 0x1234);
  any_unused[2] = 0xff;
  any_unused[7] = 0x22;
  any_unused[8] = 0xf4;
  std::vector<std::uint8_t> cut_call = call(0xc3, 0x1234);
  cut_call.pop_back();

  const std::vector<scan_case> cases = {
      {{}, {}, "an empty image"},
      {filler(100), {}, "no call"},
      {call(0xc3, 0x1234), {{0, 0x31234}}, "the whole image is one call"},
      {concat({filler(5), call(0xc3, 0x1234)}), {{5, 0x31234}}, "the call's last byte is the image's last"},
      {concat({filler(5), cut_call}), {}, "a call cut by the end of the image"},
      {any_unused, {{0, 0x31234}}, "bytes 2, 7 and 8 may hold anything"},
      {concat({call(0xc0, 0x8000), filler(3), call(0xc0, 0x8000)}), {{0, 0x8000}, {16, 0x8000}},
       "one line per call, duplicates included"},
      {concat({call(0xc1, 0x0000), call(0xc2, 0x0010)}), {{0, 0x10000}, {13, 0x20010}},
       "back to back, in order"},
      {call(0xbf, 0x8000), {{0, 0xffff8000}}, "bank bf wraps below zero"},
      {call(0x7e, 0x2000), {{0, 0xffbe2000}}, "bank 7e"},
      {call(0xff, 0xffff), {{0, 0x3fffff}}, "bank ff, address ffff: the last byte of 4 MiB"},
      {call(0x00, 0x0000), {{0, 0xff400000}}, "bank 00"},
      {from_hex("f4 22 22 f4 22 22 f4 22 22 22 49 0d c0"), {{0, 0xff622222}},
       "JSL opcodes inside the pushes are passed over"},
      {concat({filler(200, 0x22), call(0xc4, 0x0102), filler(200, 0x22)}), {{200, 0x40102}},
       "a call among nothing but JSL opcodes"},
      {concat({filler(200, 0xf4), call(0xc4, 0x0102), filler(200, 0xf4)}), {{200, 0x40102}},
       "a call among nothing but PEA opcodes"},
      {concat({repeat(from_hex("22 49 0d c0"), 50), call(0xc4, 0x0102), repeat(from_hex("22 49 0d c0"), 50)}),
       {{200, 0x40102}}, "a call among JSL $C00D49 without its pushes"},
  };
  for (const scan_case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(describe(find_all(c.image)), describe(c.calls));
  }
}

// The pushes as the code names them, for a caller that maps them itself: the bank's high
// byte and the third push play no part.
TEST(ScanSprite, PushedBankAndAddress) {
  std::vector<std::uint8_t> image = concat({filler(3), call(0x80, 0xfedc)});
  image[3 + 2] = 0xff;
  image[3 + 7] = 0x12;
  const pushed_address pushed = call_block_address(image, 3);
  EXPECT_EQ(pushed.bank, 0x80);
  EXPECT_EQ(pushed.address, 0xfedc);
}

// Any one of the seven fixed bytes changed: no call.
TEST(ScanSprite, EveryFixedByteCounts) {
  const std::vector<std::uint8_t> good = call(0xc3, 0x1234);
  for (const std::size_t at : {0, 3, 6, 9, 10, 11, 12}) {
    for (const int delta : {1, -1}) {
      std::vector<std::uint8_t> image = concat({filler(4), good, filler(4)});
      image[4 + at] = static_cast<std::uint8_t>(image[4 + at] + delta);
      EXPECT_TRUE(find_all(image).empty()) << "byte " << at << " changed by " << delta;
    }
  }
}

// The search takes the image a stretch at a time: a call is found wherever it lies
// against those stretches, the image's last byte included.
TEST(ScanSprite, FoundAtEveryPosition) {
  for (std::size_t size : {13, 76, 77, 78, 300}) {
    for (std::size_t at = 0; at + 13 <= size; ++at) {
      std::vector<std::uint8_t> image = filler(size, 0x22);
      std::copy_n(call(0xc5, 0x0a0b).begin(), 13, image.begin() + static_cast<std::ptrdiff_t>(at));
      ASSERT_EQ(describe(find_all(image)), describe({{at, 0x50a0b}})) << "size " << size << ", call at " << at;
    }
  }
}

TEST(ScanSprite, StartsWhereItIsTold) {
  const std::vector<std::uint8_t> image = concat({call(0xc0, 1), call(0xc0, 2)});
  EXPECT_EQ(find_nametable_call(image, 0), 0u);
  EXPECT_EQ(find_nametable_call(image, 1), 13u);
  EXPECT_EQ(find_nametable_call(image, 13), 13u);
  EXPECT_EQ(find_nametable_call(image, 14), image.size());
  EXPECT_EQ(find_nametable_call(image, 1000), image.size());
}

// Random images with calls and near misses sprinkled in: the fast search finds exactly
// what testing every position finds.
TEST(ScanSprite, MatchesAPositionByPositionSearch) {
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    test::seeded_random random{seed};
    std::vector<std::uint8_t> image(random.below(4000));
    // Few byte values, so the opcodes turn up often on their own.
    for (auto& byte : image) {
      const std::uint8_t values[] = {0xf4, 0x22, 0x49, 0x0d, 0xc0, 0x00, random.byte()};
      byte = values[random.below(7)];
    }
    const std::size_t calls = random.below(12);
    for (std::size_t i = 0; i < calls && image.size() >= 13; ++i) {
      std::vector<std::uint8_t> bytes = call(random.byte(), static_cast<std::uint16_t>(random.next()));
      if (random.below(3) == 0) bytes[random.below(13)] = random.byte();
      const std::uint32_t at = random.below(static_cast<std::uint32_t>(image.size() - 12));
      std::copy(bytes.begin(), bytes.end(), image.begin() + at);
    }
    std::vector<found_call> expected;
    for (std::size_t p = 0; p + 13 <= image.size(); ++p) {
      const std::uint8_t* b = image.data() + p;
      if (b[0] == 0xf4 && b[3] == 0xf4 && b[6] == 0xf4 && b[9] == 0x22 && b[10] == 0x49 && b[11] == 0x0d &&
          b[12] == 0xc0) {
        expected.push_back({p, static_cast<std::uint32_t>((b[1] - 0xc0) * 65536 + b[5] * 256 + b[4])});
      }
    }
    ASSERT_EQ(describe(find_all(image)), describe(expected)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace cartpack
