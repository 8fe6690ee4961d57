// Header finding and the checksum against the plain reference (mirror when the size is
// whole banks, then add), on images of every size the field meets and every mapping that
// fits them; and the place emulators read the header from instead.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "finish/checksum.h"
#include "finish/checksum_reference.h"
#include "finish/header.h"
#include "support/corpus.h"

namespace {

using namespace cartpack;

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

// Offsets count from the start of the ROM, so callers add the copier header's size themselves. The
// extended places are the plain ones plus 0x400000, which is 4 MiB. The return after the switch is
// reached only by a value that is none of the enumerators.
std::size_t place_of(cartridge_mapping mapping) {
  switch (mapping) {
    case cartridge_mapping::lorom: return 0x7fc0;
    case cartridge_mapping::hirom: return 0xffc0;
    case cartridge_mapping::exlorom: return 0x407fc0;
    case cartridge_mapping::exhirom: return 0x40ffc0;
  }
  return 0;
}

// The mode alone doesn't tell lorom from exlorom: the tests below use 0x20 and 0x30 at both
// places, and the place decides.
std::uint8_t map_mode_of(cartridge_mapping mapping) {
  switch (mapping) {
    case cartridge_mapping::lorom: return 0x20;
    case cartridge_mapping::hirom: return 0x31;  // FastROM HiROM
    case cartridge_mapping::exlorom: return 0x30;  // FastROM LoROM, at the extended place
    case cartridge_mapping::exhirom: return 0x35;
  }
  return 0;
}

// Writes a header that counts for mapping at its place, rom_offset into the image.
void put_header(std::vector<std::uint8_t>& image, std::size_t at, cartridge_mapping mapping) {
  // The array holds 21 characters and a closing zero. The assert leaves the zero out of its count
  // and memcpy doesn't copy it, or it would land on the byte after the title. The image must have
  // room for a whole header from at.
  const char title[] = "CARTPACK TEST IMAGE  ";
  static_assert(sizeof title - 1 == title_length);
  std::memcpy(image.data() + at, title, title_length);
  image[at + map_mode_field] = map_mode_of(mapping);
  image[at + complement_field] = 0x12;  // a stale pair, as a hack leaves it
  image[at + complement_field + 1] = 0x34;
  // Stored low byte first, so this pair reads as 0x7856 and the one above as 0x3412. They don't
  // add up to ffff, so the tests also show that a header counts without a matching pair.
  image[at + checksum_field] = 0x56;
  image[at + checksum_field + 1] = 0x78;
  // The vector is 8000, low byte first. A test below lowers it to 7f00, and then the header no
  // longer counts.
  image[at + reset_vector_field] = 0x00;
  image[at + reset_vector_field + 1] = 0x80;
}

// Noise, which at the places of the other mappings counts for none of them.
std::vector<std::uint8_t> noise_image(std::size_t size, std::uint64_t seed) {
  // The seed fixes every byte, so an image from a failed case can be built again from the seed in
  // its trace.
  test::seeded_random random{seed};
  std::vector<std::uint8_t> image(size);
  for (auto& byte : image) byte = random.byte();
  return image;
}

// The size is that of the ROM alone; a copier header comes on top of it.
struct size_case {
  std::size_t rom_size;
  const char* what;
};

// The whole-bank sizes reach the different shapes of the mirror. 2 MiB stays as it is; 3 MiB is 2
// and then the last 1 twice; 3.5 MiB has a rest of 1.5, which is first mirrored to 2 itself; 160
// KiB is 128 and then the last 32 four times. 1 MiB + 16 KiB is no whole number of banks but is
// whole KiB, so it is summed as it is and still runs with a copier header.
constexpr std::array size_cases{
    size_case{512 * kib, "512 KiB"}, size_case{1 * mib, "1 MiB"},   size_case{3 * mib / 2, "1.5 MiB"},
    size_case{2 * mib, "2 MiB"},     size_case{3 * mib, "3 MiB"},   size_case{4 * mib, "4 MiB"},
    size_case{6 * mib, "6 MiB"},     size_case{5 * mib, "5 MiB"},   size_case{7 * mib / 2, "3.5 MiB"},
    size_case{0x28000, "160 KiB, whole banks"},
    // Not whole 32 KiB banks: summed as they are, each byte once.
    size_case{0x30001, "odd, 192 KiB + 1"},           size_case{3 * mib + 1000, "odd, 3 MiB + 1000"},
    size_case{0x123457, "odd, 1 MiB and a bit"},      size_case{1 * mib + 0x4000, "1 MiB + 16 KiB"},
    size_case{6 * mib + 5, "6 MiB + 5, grown by a block"},
};

TEST(checksum, matches_the_mirror_reference_for_every_size_copier_header_and_mapping) {
  std::uint64_t seed = 1;
  for (const size_case& size : size_cases) {
    for (const std::size_t copier : {std::size_t{0}, copier_header_size}) {
      for (const cartridge_mapping mapping : {cartridge_mapping::lorom, cartridge_mapping::hirom,
                                              cartridge_mapping::exlorom, cartridge_mapping::exhirom}) {
        // A header has to fit whole. At exactly 4 MiB this already leaves out both extended
        // mappings, whose places lie beyond it.
        if (place_of(mapping) + header_length > size.rom_size) continue;  // the extended ones need over 4 MiB
        // A copier header is told by the size alone: only whole KiB of ROM can carry one.
        if (copier != 0 && size.rom_size % kib != 0) continue;
        // Counted after the skips, so each case that runs has noise of its own.
        ++seed;
        SCOPED_TRACE(testing::Message() << size.what << ", copier header " << copier << ", "
                                        << mapping_name(mapping) << ", seed " << seed);
        std::vector<std::uint8_t> image = noise_image(copier + size.rom_size, seed);
        put_header(image, copier + place_of(mapping), mapping);

        const cartridge_header header = find_header(image);
        // Fatal, because the offset used from here on means nothing without a header. It ends the
        // whole test, so later combinations don't run.
        ASSERT_EQ(header.status, header_status::found);
        EXPECT_EQ(header.mapping, mapping);
        EXPECT_EQ(header.copier_size, copier);
        EXPECT_EQ(header.offset, copier + place_of(mapping));
        EXPECT_EQ(read_checksum(image, header), 0x7856);

        const std::uint16_t checksum = compute_checksum(image, header);
        // The image still holds the stale pair here, so the two agree only if compute_checksum
        // counts those four bytes as 00 00 ff ff, as the reference does.
        ASSERT_EQ(checksum, test::reference_checksum(image, copier, header.offset));

        // Written, the pair sums like 0000 and ffff: the image now adds up to its own checksum,
        // and only the four field bytes changed.
        std::vector<std::uint8_t> fixed = image;
        write_checksum(fixed, header, checksum);
        EXPECT_EQ(read_checksum(fixed, header), checksum);
        EXPECT_EQ(fixed[header.offset + complement_field] | fixed[header.offset + complement_field + 1] << 8,
                  checksum ^ 0xffff);
        // A byte and its complement add up to ff, so the four bytes always give 1fe: for 7856 they
        // are a9 + 87 + 56 + 78. This also holds where the header lies in the part the mirror
        // repeats, as at the extended places of a 6 MiB image, since each repeat adds the same
        // 1fe.
        EXPECT_EQ(test::sum_bytes(test::as_emulators_sum(std::vector<std::uint8_t>(fixed.begin() + static_cast<std::ptrdiff_t>(copier), fixed.end()))),
                  checksum);
        // The checksum field directly follows the complement, so four bytes from complement_field
        // cover both. With the old ones back, any difference left from image would be a byte
        // written outside the pair.
        for (std::size_t k = 0; k < 4; ++k) fixed[header.offset + complement_field + k] = image[header.offset + complement_field + k];
        EXPECT_TRUE(fixed == image);
        EXPECT_EQ(compute_checksum(fixed, header), checksum);
      }
    }
  }
}

TEST(checksum, field_bytes_count_as_0000_and_ffff_whatever_they_hold) {
  // All zeros but the header: the sum is the header's bytes and ff + ff, whatever the pair held.
  std::vector<std::uint8_t> image(512 * kib);
  put_header(image, 0x7fc0, cartridge_mapping::lorom);
  const cartridge_header header = find_header(image);
  ASSERT_EQ(header.status, header_status::found);
  // The fields' share, 00 + 00 + ff + ff. The loop below leaves out the four bytes the image
  // really holds there.
  std::uint32_t expected = 0x1fe;
  for (std::size_t k = 0; k < header_length; ++k) {
    if (k < complement_field || k >= checksum_field + 2) expected += image[0x7fc0 + k];
  }
  EXPECT_EQ(compute_checksum(image, header), static_cast<std::uint16_t>(expected));
}

TEST(header, a_copier_header_is_seen_only_at_a_multiple_of_1_kib_plus_512) {
  // A LoROM header 200 further in, in images that are and are not copier-sized.
  for (const std::size_t extra : {std::size_t{0}, std::size_t{512}, std::size_t{256}, std::size_t{1024}}) {
    SCOPED_TRACE(testing::Message() << "size 100000 + " << extra);
    std::vector<std::uint8_t> image(1 * mib + extra);
    // The header is at file offset 0x81c0 in all four images, so only the size decides. With 512
    // extra, the ROM starts at 0x200 and its 7fc0 falls on the header. With 0, 256 or 1024 the ROM
    // starts at 0, and its 7fc0 holds zeros.
    put_header(image, 0x7fc0 + 0x200, cartridge_mapping::lorom);
    const cartridge_header header = find_header(image);
    if (extra == 512) {
      ASSERT_EQ(header.status, header_status::found);
      EXPECT_EQ(header.offset, 0x81c0u);
      EXPECT_EQ(header.copier_size, 512u);
    } else {
      EXPECT_EQ(header.status, header_status::not_found);
    }
  }
}

TEST(header, a_candidate_that_fails_one_check_does_not_count) {
  struct spoil {
    std::size_t field;
    std::uint8_t value;
    const char* what;
  };
  const std::array spoils{
      spoil{map_mode_field, 0x21, "map mode names HiROM at the LoROM place"},
      spoil{map_mode_field, 0x00, "map mode names nothing"},
      spoil{reset_vector_field + 1, 0x7f, "reset vector 7f00, below ROM"},
      spoil{title_field + 3, 0x0a, "a control byte in the title"},
      spoil{title_field + 20, 0x00, "a zero at the title's end"},
      spoil{title_field + 7, 0xe0, "a byte above the katakana in the title"},
  };
  for (const spoil& s : spoils) {
    SCOPED_TRACE(s.what);
    // A fresh image for each row, so one spoiled byte is all that sets it apart from a header that
    // counts.
    std::vector<std::uint8_t> image(1 * mib);
    put_header(image, 0x7fc0, cartridge_mapping::lorom);
    image[0x7fc0 + s.field] = s.value;
    EXPECT_EQ(find_header(image).status, header_status::not_found);
  }
  // Half-width katakana are what Japanese titles are written in: they count.
  std::vector<std::uint8_t> image(1 * mib);
  put_header(image, 0x7fc0, cartridge_mapping::lorom);
  // The bytes a1 and df are the two ends of the half-width katakana and b6 lies between them. The
  // e0 in the table above is the first byte past the end.
  image[0x7fc0 + 4] = 0xb6;
  image[0x7fc0 + 5] = 0xdf;
  image[0x7fc0 + 6] = 0xa1;
  EXPECT_EQ(find_header(image).status, header_status::found);
}

TEST(header, none_or_two_equally_good_is_not_found) {
  std::vector<std::uint8_t> zeros(2 * mib);
  EXPECT_EQ(find_header(zeros).status, header_status::not_found);
  EXPECT_EQ(find_header(noise_image(2 * mib, 7)).status, header_status::not_found);
  // One byte too short for a LoROM header; the last test of the file has the size at which it just
  // fits.
  EXPECT_EQ(find_header(std::vector<std::uint8_t>(0x7fc0 + header_length - 1)).status, header_status::not_found);
  EXPECT_EQ(find_header(std::span<const std::uint8_t>()).status, header_status::not_found);

  // Each of the two headers would count by itself. With nothing to choose between them, the search
  // reports not_found rather than prefer one.
  std::vector<std::uint8_t> two(2 * mib);
  put_header(two, 0x7fc0, cartridge_mapping::lorom);
  put_header(two, 0xffc0, cartridge_mapping::hirom);
  EXPECT_EQ(find_header(two).status, header_status::not_found);

  // 6 MiB, because the ExHiROM place lies past 4 MiB. These two headers stand at the same offset,
  // 4 MiB apart.
  std::vector<std::uint8_t> three(6 * mib);
  put_header(three, 0xffc0, cartridge_mapping::hirom);
  put_header(three, 0x40ffc0, cartridge_mapping::exhirom);
  EXPECT_EQ(find_header(three).status, header_status::not_found);

  // An ExLoROM image that still holds its LoROM header at 7fc0: both count.
  std::vector<std::uint8_t> extended(6 * mib);
  put_header(extended, 0x7fc0, cartridge_mapping::lorom);
  put_header(extended, 0x407fc0, cartridge_mapping::exlorom);
  EXPECT_EQ(find_header(extended).status, header_status::not_found);
  // A HiROM mode at the ExLoROM place names no mapping of that place.
  extended[0x7fc0 + map_mode_field] = 0;
  // The line above took the LoROM header out by its map mode, so this one is the only candidate
  // left, and not_found can no longer come from a tie.
  extended[0x407fc0 + map_mode_field] = 0x21;
  EXPECT_EQ(find_header(extended).status, header_status::not_found);
}

TEST(header, a_copier_header_is_told_from_the_size_before_the_image_grew) {
  // A block written past the end changes the size, not where the header is.
  struct grown_case {
    std::size_t original_size;
    std::size_t grown_size;
    // A file offset, copier header included: 0x81c0 is 0x7fc0 + 0x200.
    std::size_t header_at;
    std::size_t copier_size;
  };
  // In each row the grown size misleads. 1 MiB + 517 and 1 MiB + 1024 no longer look like a ROM
  // with a copier header, though they have one; 1 MiB + 512 looks like one and has none.
  const std::array cases{
      grown_case{1 * mib + 512, 1 * mib + 512 + 5, 0x81c0, 512},
      grown_case{1 * mib + 512, 1 * mib + 1024, 0x81c0, 512},
      grown_case{1 * mib, 1 * mib + 512, 0x7fc0, 0},
  };
  for (const grown_case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.original_size << " grown to " << c.grown_size);
    std::vector<std::uint8_t> image(c.grown_size);
    put_header(image, c.header_at, cartridge_mapping::lorom);
    // Judged by the grown size, the search looks 512 bytes off the header, among zeros. The call
    // below differs only in the original size it is given.
    EXPECT_EQ(find_header(image).status, header_status::not_found);
    const cartridge_header header = find_header(image, c.original_size);
    ASSERT_EQ(header.status, header_status::found);
    EXPECT_EQ(header.offset, c.header_at);
    EXPECT_EQ(header.copier_size, c.copier_size);
    // The bytes added by growing count as well. None of the three ROMs is whole banks any more, so
    // they are summed without a mirror.
    EXPECT_EQ(compute_checksum(image, header), test::reference_checksum(image, c.copier_size, c.header_at));
  }
}

TEST(header, emulators_read_an_image_past_4_mib_as_the_extended_layout) {
  struct reading_case {
    std::size_t rom_size;
    std::size_t copier_size;
    cartridge_mapping mapping;
    std::uint8_t map_mode;
    bool read_elsewhere;
    cartridge_mapping read_as;
    std::size_t read_at;  // a file offset
    const char* what;
  };
  using enum cartridge_mapping;
  // Plain LoROM and HiROM modes move up by 0x400000 once the ROM is past 4 MiB, so 0x7fc0 becomes
  // 0x407fc0, or 0x4081c0 behind a copier header. The limit is on the ROM without that header: a
  // file of 4 MiB + 512 stays. So do the modes 0x23, 0x32 and 0x3a at any size here, and headers
  // already at an extended place.
  const std::array cases{
      reading_case{6 * mib, 0, lorom, 0x20, true, exlorom, 0x407fc0, "LoROM"},
      reading_case{6 * mib, 0, lorom, 0x30, true, exlorom, 0x407fc0, "FastROM LoROM"},
      reading_case{6 * mib, 512, lorom, 0x20, true, exlorom, 0x4081c0, "LoROM behind a copier header"},
      reading_case{6 * mib, 0, hirom, 0x31, true, exhirom, 0x40ffc0, "FastROM HiROM"},
      reading_case{4 * mib + 5, 0, hirom, 0x21, true, exhirom, 0x40ffc0, "HiROM grown past 4 MiB"},
      reading_case{4 * mib, 0, lorom, 0x20, false, lorom, 0x7fc0, "LoROM of exactly 4 MiB"},
      reading_case{4 * mib, 512, hirom, 0x21, false, hirom, 0x101c0, "HiROM of 4 MiB and a copier header"},
      reading_case{6 * mib, 0, lorom, 0x23, false, lorom, 0x7fc0, "SA-1"},
      reading_case{6 * mib, 0, lorom, 0x32, false, lorom, 0x7fc0, "S-DD1"},
      reading_case{6 * mib, 0, hirom, 0x3a, false, hirom, 0xffc0, "SPC7110"},
      reading_case{6 * mib, 0, exlorom, 0x20, false, exlorom, 0x407fc0, "ExLoROM"},
      reading_case{6 * mib, 0, exhirom, 0x35, false, exhirom, 0x40ffc0, "ExHiROM"},
  };
  for (const reading_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> image(c.copier_size + c.rom_size);
    put_header(image, c.copier_size + place_of(c.mapping), c.mapping);
    // Replaces the mode put_header chose for the mapping, since several rows share a mapping and
    // differ in this byte.
    image[c.copier_size + place_of(c.mapping) + map_mode_field] = c.map_mode;
    // The mask rounds the ROM down to whole KiB, as if it had grown from there: 4 MiB + 5 gives 4
    // MiB. The other rows keep their size. The copier header is thus told from a size that shows
    // it.
    const cartridge_header header = find_header(image, c.copier_size + (c.rom_size & ~std::size_t{0x3ff}));
    ASSERT_EQ(header.status, header_status::found);
    // The header found must be the one put there, before asking where emulators look. Where they
    // don't look elsewhere, the reading repeats this header's own mapping and offset.
    ASSERT_EQ(header.mapping, c.mapping);
    const emulator_reading reading = header_emulators_read(image, header);
    EXPECT_EQ(reading.read_elsewhere, c.read_elsewhere);
    EXPECT_EQ(reading.mapping, c.read_as);
    EXPECT_EQ(reading.offset, c.read_at);
  }
}

TEST(header, a_header_just_fitting_the_image_is_found) {
  // The header's last byte is the last of the image, so a bounds check that is one too strict
  // would miss it.
  std::vector<std::uint8_t> image(0x7fc0 + header_length);
  put_header(image, 0x7fc0, cartridge_mapping::lorom);
  const cartridge_header header = find_header(image);
  ASSERT_EQ(header.status, header_status::found);
  EXPECT_EQ(compute_checksum(image, header), test::reference_checksum(image, 0, 0x7fc0));
}

}  // namespace
