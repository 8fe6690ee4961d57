// The Game Boy header's checks and checksums, against the checksums computed the plain way
// here: the header sum in closed form, the global sum over a copy that holds the new 014d.
#include <gtest/gtest.h>

#include <vector>

#include "finish/gb_header.h"
#include "support/corpus.h"

namespace {

using namespace cartpack;

// 0 - (b + 1) for each of the 25 bytes is 0 - (their sum) - 25.
std::uint8_t plain_header_checksum(const std::vector<std::uint8_t>& image) {
  unsigned sum = 0;
  for (std::size_t at = 0x134; at <= 0x14c; ++at) sum += image[at];
  return static_cast<std::uint8_t>(0u - sum - 25u);
}

std::uint16_t plain_global_checksum(std::vector<std::uint8_t> image) {
  image[0x14d] = plain_header_checksum(image);
  unsigned sum = 0;
  for (std::size_t at = 0; at < image.size(); ++at) {
    if (at != 0x14e && at != 0x14f) sum += image[at];
  }
  return static_cast<std::uint16_t>(sum);
}

std::vector<std::uint8_t> noise_with_logo(std::size_t size, std::uint64_t seed) {
  test::seeded_random random{seed};
  std::vector<std::uint8_t> image(size);
  for (auto& byte : image) byte = random.byte();
  std::copy(gb_boot_logo.begin(), gb_boot_logo.end(), image.begin() + 0x104);
  return image;
}

TEST(gb_header, an_all_zero_header_sums_to_e7) {
  std::vector<std::uint8_t> image(0x8000, 0);
  EXPECT_EQ(compute_gb_checksums(image).header, 0xe7);
  EXPECT_EQ(compute_gb_checksums(image).global, 0xe7);  // every other byte is 0
}

TEST(gb_header, checksums_match_the_plain_sums_and_are_written_high_byte_first) {
  // Sizes of real cartridges and one a block grew, odd and past 64 KiB sums.
  std::uint64_t seed = 100;
  for (const std::size_t size : {std::size_t{0x150}, std::size_t{0x8000}, std::size_t{0x10001},
                                 std::size_t{0x100000}, std::size_t{0x200000}}) {
    ++seed;
    SCOPED_TRACE(testing::Message() << "size " << std::hex << size << ", seed " << std::dec << seed);
    const std::vector<std::uint8_t> image = noise_with_logo(size, seed);
    const gb_checksums checksums = compute_gb_checksums(image);
    EXPECT_EQ(checksums.header, plain_header_checksum(image));
    EXPECT_EQ(checksums.global, plain_global_checksum(image));

    std::vector<std::uint8_t> fixed = image;
    write_gb_checksums(fixed, checksums);
    EXPECT_EQ(fixed[0x14d], checksums.header);
    EXPECT_EQ(fixed[0x14e], checksums.global >> 8);
    EXPECT_EQ(fixed[0x14f], checksums.global & 0xff);
    EXPECT_TRUE(gb_header_holds(fixed));
    EXPECT_EQ(read_gb_checksums(fixed).header, checksums.header);
    EXPECT_EQ(read_gb_checksums(fixed).global, checksums.global);
    // Fixed, the image sums to what it holds, and only the three bytes changed.
    EXPECT_EQ(compute_gb_checksums(fixed).global, checksums.global);
    for (std::size_t at = 0x14d; at < 0x150; ++at) fixed[at] = image[at];
    EXPECT_TRUE(fixed == image);
  }
}

TEST(gb_header, holds_only_with_the_whole_logo_and_the_header_checksum) {
  std::vector<std::uint8_t> image = noise_with_logo(0x8000, 7);
  write_gb_checksums(image, compute_gb_checksums(image));
  ASSERT_TRUE(gb_header_holds(image));

  std::vector<std::uint8_t> changed = image;
  changed[0x133] ^= 1;  // the logo's last byte
  EXPECT_FALSE(gb_logo_present(changed));
  EXPECT_FALSE(gb_header_holds(changed));

  changed = image;
  changed[0x134] ^= 1;  // the title: the checksum no longer holds, the logo does
  EXPECT_TRUE(gb_logo_present(changed));
  EXPECT_FALSE(gb_header_holds(changed));

  changed = image;
  changed[0x14e] ^= 1;  // the global checksum is not checked
  EXPECT_TRUE(gb_header_holds(changed));

  // Cut short of 0150, no header at all.
  EXPECT_FALSE(gb_header_holds(std::span(image).first(0x14f)));
  EXPECT_FALSE(gb_logo_present(std::span(image).first(0x14f)));
}

}  // namespace
