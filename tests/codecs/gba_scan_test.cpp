// The GBA stream scan on generated images: every planted stream that a pointer reaches
// is found with all its pointers, and nothing else; the same finds as a plain search that
// decodes at every aligned offset and looks for its pointers at every position.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "cartpack/gba.h"
#include "scan/gba_streams.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

using finds = std::map<std::uint32_t, std::vector<std::uint32_t>>;  // stream offset -> pointer positions

finds scanned(std::span<const std::uint8_t> image, std::uint8_t type, decoder_fn* decode) {
  static const auto work = std::make_unique<gba_scan_workspace>();
  const gba_scan_result result = scan_gba_streams(image, type, decode, *work);
  EXPECT_TRUE(result.complete);
  finds found;
  for (std::size_t i = 0; i < result.pointer_count; ++i) {
    found[work->pointers[i].target].push_back(work->pointers[i].position);
  }
  return found;
}

// The rules as they read: every aligned offset whose stream decodes to 32..65536 bytes,
// and every position whose value is that offset as a ROM address of any region.
finds plain_search(std::span<const std::uint8_t> image, std::uint8_t type, decoder_fn* decode) {
  std::vector<std::uint8_t> plain(buffer_size);
  finds found;
  for (std::size_t t = 0; t + 4 <= image.size(); t += 4) {
    const std::size_t size = std::size_t{image[t + 1]} | std::size_t{image[t + 2]} << 8 | std::size_t{image[t + 3]} << 16;
    if (image[t] != type || size < 32 || size > buffer_size) continue;
    const std::span<const std::uint8_t> rest = image.subspan(t);
    if (decode(rest.first(std::min(rest.size(), max_stream_size)), plain).status != codec_status::ok) continue;
    std::vector<std::uint32_t> pointers;
    for (std::size_t p = 0; p + 4 <= image.size(); ++p) {
      const std::uint32_t value = std::uint32_t{image[p]} | std::uint32_t{image[p + 1]} << 8 |
                                  std::uint32_t{image[p + 2]} << 16 | std::uint32_t{image[p + 3]} << 24;
      for (const std::uint32_t region : {0x08000000u, 0x0a000000u, 0x0c000000u}) {
        if (value == region + t) pointers.push_back(static_cast<std::uint32_t>(p));
      }
    }
    if (!pointers.empty()) found[static_cast<std::uint32_t>(t)] = pointers;
  }
  return found;
}

void put_le32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(GbaScan, FindsEveryPointedStreamWithItsPointersAndNothingElse) {
  // Noise whose every byte has its top bit set: no value in it is a ROM address.
  std::vector<std::uint8_t> image = test::make_corpus(test::corpus_kind::random, 0x40000, 9);
  for (auto& byte : image) byte |= 0x80;
  std::vector<std::uint8_t> stream(max_stream_size);
  const auto plant = [&](std::size_t at, std::span<const std::uint8_t> plain, bool rl) {
    const encode_result encoded = rl ? encode_gba_rl(plain, stream, test::workspace()) : encode_gba_lz77(plain, stream, test::workspace());
    std::copy_n(stream.begin(), encoded.stream_length, image.begin() + static_cast<std::ptrdiff_t>(at));
  };
  const std::vector<std::uint8_t> tiles = test::make_corpus(test::corpus_kind::tiles, 0x800, 1);
  const std::vector<std::uint8_t> text = test::make_corpus(test::corpus_kind::text, 0x20, 2);
  const std::vector<std::uint8_t> small = test::make_corpus(test::corpus_kind::text, 0x1f, 3);
  plant(0x1000, tiles, false);  // pointed to three times, from each region, aligned or not
  put_le32(image, 0x20, 0x08001000);
  put_le32(image, 0x3ffd, 0x0a001000);
  put_le32(image, 0x3fff0, 0x0c001000);
  plant(0x8000, text, false);  // the smallest size listed
  put_le32(image, 0x9001, 0x08008000);
  plant(0xa000, small, false);  // one byte too small
  put_le32(image, 0xb000, 0x0800a000);
  plant(0xc000, tiles, false);  // no pointer
  plant(0x10000, tiles, true);  // an RL stream, pointed to
  put_le32(image, 0x11111, 0x08010000);
  plant(0x20002, tiles, false);  // not aligned
  put_le32(image, 0x21000, 0x08020002);
  put_le32(image, 0x22000, 0x08050000);  // past the image

  const finds lz77 = scanned(image, gba_lz77_type, decode_gba_lz77);
  EXPECT_EQ(lz77, (finds{{0x1000, {0x20, 0x3ffd, 0x3fff0}}, {0x8000, {0x9001}}}));
  EXPECT_EQ(lz77, plain_search(image, gba_lz77_type, decode_gba_lz77));
  const finds rl = scanned(image, gba_rl_type, decode_gba_rl);
  EXPECT_EQ(rl, (finds{{0x10000, {0x11111}}}));
  EXPECT_EQ(rl, plain_search(image, gba_rl_type, decode_gba_rl));
}

// Past 16 MiB a pointer's top byte is odd (09, 0B, 0D): such pointers are found in an
// image that reaches there, beside the even ones.
TEST(GbaScan, PointersPast16MiB) {
  std::vector<std::uint8_t> image = test::make_corpus(test::corpus_kind::random, 0x1010000, 4);
  for (auto& byte : image) byte |= 0x80;
  std::vector<std::uint8_t> stream(max_stream_size);
  const std::vector<std::uint8_t> tiles = test::make_corpus(test::corpus_kind::tiles, 0x400, 5);
  const encode_result encoded = encode_gba_lz77(tiles, stream, test::workspace());
  for (const std::size_t at : {std::size_t{0x2000}, std::size_t{0x1008000}}) {
    std::copy_n(stream.begin(), encoded.stream_length, image.begin() + static_cast<std::ptrdiff_t>(at));
  }
  put_le32(image, 0x100, 0x08002000);
  put_le32(image, 0x203, 0x09008000);
  put_le32(image, 0x1000001, 0x0b008000);
  put_le32(image, 0x1004000, 0x0d008000);
  EXPECT_EQ(scanned(image, gba_lz77_type, decode_gba_lz77),
            (finds{{0x2000, {0x100}}, {0x1008000, {0x203, 0x1000001, 0x1004000}}}));
}

// A stream that lies inside another listed one is listed too; so is each of two pointers
// that overlap.
TEST(GbaScan, StreamsInsideStreamsAndOverlappingPointers) {
  std::vector<std::uint8_t> image(0x400, 0xff);
  // An RL block of 24 literals holding a whole RL stream of 32 bytes at its offset 8.
  const std::uint8_t inner[] = {0x30, 0x20, 0x00, 0x00, 0x9d, 0x41, 0x00, 0x00};  // 32 A's, padded
  const std::uint8_t outer_head[] = {0x30, 0x28, 0x00, 0x00, 0x17, 0x42, 0x42, 0x42};  // 24 literals, then a run
  std::copy(std::begin(outer_head), std::end(outer_head), image.begin() + 0x100);
  std::copy(std::begin(inner), std::end(inner), image.begin() + 0x108);
  std::fill_n(image.begin() + 0x110, 12, std::uint8_t{0x43});
  image[0x11d] = 0x8d;  // after the 24th literal, 16 D's close the 40 bytes
  image[0x11e] = 0x44;
  put_le32(image, 0x10, 0x08000100);
  put_le32(image, 0x13, 0x08000108);  // its first byte is the last of the pointer before
  put_le32(image, 0x40, 0x08000108);
  const finds rl = scanned(image, gba_rl_type, decode_gba_rl);
  EXPECT_EQ(rl, plain_search(image, gba_rl_type, decode_gba_rl));
  EXPECT_EQ(rl, (finds{{0x100, {0x10}}, {0x108, {0x13, 0x40}}}));
}

TEST(GbaScan, RomAddressesOfTheThreeRegions) {
  EXPECT_EQ(gba_rom_offset(0x07ffffff), std::nullopt);
  EXPECT_EQ(gba_rom_offset(0x08000000), 0u);
  EXPECT_EQ(gba_rom_offset(0x09fffffc), 0x1fffffcu);
  EXPECT_EQ(gba_rom_offset(0x0a000010), 0x10u);
  EXPECT_EQ(gba_rom_offset(0x0dfffffc), 0x1fffffcu);
  EXPECT_EQ(gba_rom_offset(0x0e000000), std::nullopt);
}

}  // namespace
}  // namespace cartpack
