// The address maps: a table of addresses for every map (first and last ROM byte of a bank,
// the mirrors, each kind of address that reads no ROM, with and without a copier header);
// every address of every map swept against to_address; the address words; and the map told
// from an image's header.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "finish/address.h"
#include "finish/gb_header.h"
#include "finish/header.h"

namespace {

using namespace cartpack;

// Checks the conversion between console addresses and file offsets in both directions, and the
// choice of the map that conversion needs. Literal tables pin single results: a word is parsed,
// turned into an offset under an image_layout, then turned back and formatted. A sweep then
// compares the two directions with each other, so an error in one of them shows without a table
// row for it. The later tests build small images in memory, plant headers in them and ask
// detect_address_map which map wins. The tests share only constants and put_snes_header, so they
// can run in any order.
constexpr std::size_t mib = 0x100000;
// The literal offsets in the tables take this to be 200h: behind a copier header the first ROM
// byte is expected at file offset 200, so a change of the constant means changing those rows too.
constexpr std::size_t copier = copier_header_size;

// One word read under one layout. image_size is the size of the whole file, copier header
// included, and offset counts from the start of the file as well. Rows with a status other than
// rom or past_end fill offset with 0 and canonical with an empty text, which the test does not
// compare.
struct address_case {
  address_map mapping;
  std::size_t copier_size;
  std::size_t image_size;
  std::string_view word;
  address_status status;
  std::size_t offset;           // for rom and past_end
  std::string_view canonical;   // to_address of offset, for rom and past_end
  std::string_view what;
};

using enum address_status;
// Short names keep each table row on a line or two. The bare statuses in the rows, such as rom and
// save_ram, come from the using enum above.
constexpr address_map lo = address_map::lorom;
constexpr address_map hi = address_map::hirom;
constexpr address_map exlo = address_map::exlorom;
constexpr address_map exhi = address_map::exhirom;
constexpr address_map gb = address_map::gb;

// The expected offsets can be worked out by hand. LoROM takes the low seven bits of the bank times
// 8000 plus the low 15 bits of the address: 7D:FFFF is 3E8000 + 7FFF = 3EFFFF. HiROM takes the low
// six bits times 10000: 7D:1234 is 3D1234. The two extended maps add 400000 for banks below 80, so
// ExLoROM 3F:FFFF is 1FFFFF + 400000 = 5FFFFF. Game Boy banks are 4000 long: 1FF:7FFF is 7FC000 +
// 3FFF = 7FFFFF. A copier header adds 200 to the result.
constexpr std::array address_cases{
    // LoROM: 32 KiB in each bank's upper half.
    address_case{lo, 0, 4 * mib, "80:8000", rom, 0x0, "$80:8000", "first byte of the first bank"},
    address_case{lo, 0, 4 * mib, "80:FFFF", rom, 0x7fff, "$80:FFFF", "last byte of the first bank"},
    address_case{lo, 0, 4 * mib, "81:8000", rom, 0x8000, "$81:8000", "first byte of the next bank"},
    address_case{lo, 0, 4 * mib, "00:8000", rom, 0x0, "$80:8000", "mirror: banks 00-7D read as 80-FD"},
    address_case{lo, 0, 4 * mib, "7D:FFFF", rom, 0x3effff, "$FD:FFFF", "mirror: the last bank before work RAM"},
    address_case{lo, 0, 4 * mib, "$C08000", rom, 0x200000, "$C0:8000", "six-digit form"},
    address_case{lo, 0, 4 * mib, "40:0000", rom, 0x200000, "$C0:8000", "mirror: a lower half of 40-6F"},
    address_case{lo, 0, 4 * mib, "C0:7FFF", rom, 0x207fff, "$C0:FFFF", "mirror: a lower half of C0-EF"},
    address_case{lo, 0, 4 * mib, "6F:0000", rom, 0x378000, "$EF:8000", "mirror: the last lower half that is ROM"},
    address_case{lo, 0, 4 * mib, "70:8000", rom, 0x380000, "$F0:8000", "upper half of a save RAM bank"},
    address_case{lo, 0, 4 * mib, "FF:FFFF", rom, 0x3fffff, "$FF:FFFF", "last byte of 4 MiB"},
    address_case{lo, 0, 4 * mib, "7E:8000", work_ram, 0, "", "work RAM bank"},
    address_case{lo, 0, 4 * mib, "7F:0000", work_ram, 0, "", "work RAM bank"},
    address_case{lo, 0, 4 * mib, "00:0000", system_area, 0, "", "RAM mirror in bank 00"},
    address_case{lo, 0, 4 * mib, "80:7FFF", system_area, 0, "", "expansion area, last byte below 8000"},
    address_case{lo, 0, 4 * mib, "3F:2100", system_area, 0, "", "registers"},
    address_case{lo, 0, 4 * mib, "70:0000", save_ram, 0, "", "first save RAM byte"},
    address_case{lo, 0, 4 * mib, "7D:7FFF", save_ram, 0, "", "save RAM, last bank below work RAM"},
    address_case{lo, 0, 4 * mib, "F0:0000", save_ram, 0, "", "save RAM mirror"},
    address_case{lo, 0, 4 * mib, "100:8000", no_such_bank, 0, "", "three-digit bank"},
    address_case{lo, copier, mib + copier, "80:8000", rom, 0x200, "$80:8000", "behind a copier header"},
    address_case{lo, copier, mib + copier, "00:8000", rom, 0x200, "$80:8000", "mirror behind a copier header"},
    address_case{lo, copier, mib + copier, "9F:FFFF", rom, 0x1001ff, "$9F:FFFF", "last byte of a 1 MiB image"},
    address_case{lo, copier, mib + copier, "A0:8000", past_end, 0x100200, "$A0:8000", "just past the end"},
    address_case{lo, 0, mib, "A0:8000", past_end, 0x100000, "$A0:8000", "just past the end, no copier header"},
    // HiROM: whole 64 KiB banks from C0.
    address_case{hi, 0, 4 * mib, "C0:0000", rom, 0x0, "$C0:0000", "first byte"},
    address_case{hi, 0, 4 * mib, "C0:FFFF", rom, 0xffff, "$C0:FFFF", "last byte of the first bank"},
    address_case{hi, 0, 4 * mib, "FF:FFFF", rom, 0x3fffff, "$FF:FFFF", "last byte of 4 MiB"},
    address_case{hi, 0, 4 * mib, "40:0000", rom, 0x0, "$C0:0000", "mirror: banks 40-7D read as C0-FD"},
    address_case{hi, 0, 4 * mib, "7D:1234", rom, 0x3d1234, "$FD:1234", "mirror: the last bank before work RAM"},
    address_case{hi, 0, 4 * mib, "00:8000", rom, 0x8000, "$C0:8000", "mirror: upper half of bank 00"},
    address_case{hi, 0, 4 * mib, "80:FFFF", rom, 0xffff, "$C0:FFFF", "mirror: upper half of bank 80"},
    address_case{hi, 0, 4 * mib, "3F:8000", rom, 0x3f8000, "$FF:8000", "mirror: upper half of bank 3F"},
    address_case{hi, 0, 4 * mib, "$FFFFC0", rom, 0x3fffc0, "$FF:FFC0", "six-digit form"},
    address_case{hi, 0, 4 * mib, "7E:0000", work_ram, 0, "", "work RAM bank"},
    address_case{hi, 0, 4 * mib, "7F:FFFF", work_ram, 0, "", "work RAM bank"},
    address_case{hi, 0, 4 * mib, "00:7FFF", system_area, 0, "", "below 8000 in bank 00"},
    address_case{hi, 0, 4 * mib, "1F:6000", system_area, 0, "", "expansion below the save RAM banks"},
    address_case{hi, 0, 4 * mib, "A0:5FFF", system_area, 0, "", "just below save RAM"},
    address_case{hi, 0, 4 * mib, "20:6000", save_ram, 0, "", "first save RAM byte"},
    address_case{hi, 0, 4 * mib, "BF:7FFF", save_ram, 0, "", "last save RAM byte"},
    address_case{hi, copier, 2 * mib + copier, "C0:0000", rom, 0x200, "$C0:0000", "behind a copier header"},
    address_case{hi, copier, 2 * mib + copier, "DF:FFFF", rom, 0x2001ff, "$DF:FFFF", "last byte of 2 MiB"},
    address_case{hi, copier, 2 * mib + copier, "60:0000", past_end, 0x200200, "$E0:0000",
                 "mirror, past the end"},
    // ExLoROM: 80-FF over the first 4 MiB, 00-7D past it.
    address_case{exlo, 0, 6 * mib, "80:8000", rom, 0x0, "$80:8000", "first byte"},
    address_case{exlo, 0, 6 * mib, "FF:FFFF", rom, 0x3fffff, "$FF:FFFF", "last byte of the first 4 MiB"},
    address_case{exlo, 0, 6 * mib, "00:8000", rom, 0x400000, "$00:8000", "first byte past 4 MiB"},
    address_case{exlo, 0, 6 * mib, "00:FFC0", rom, 0x407fc0, "$00:FFC0", "the header the console reads"},
    address_case{exlo, 0, 6 * mib, "3F:FFFF", rom, 0x5fffff, "$3F:FFFF", "last byte of 6 MiB"},
    address_case{exlo, 0, 6 * mib, "C0:0000", rom, 0x200000, "$C0:8000", "mirror: a lower half of C0-EF"},
    address_case{exlo, 0, 6 * mib, "40:0000", past_end, 0x600000, "$40:8000", "mirror, past the end"},
    address_case{exlo, 0, 6 * mib, "7D:FFFF", past_end, 0x7effff, "$7D:FFFF", "the last byte the map reaches"},
    address_case{exlo, 0, 6 * mib, "7E:8000", work_ram, 0, "", "work RAM bank"},
    address_case{exlo, 0, 6 * mib, "00:7FFF", system_area, 0, "", "below 8000"},
    address_case{exlo, 0, 6 * mib, "F0:0000", save_ram, 0, "", "save RAM"},
    address_case{exlo, copier, 6 * mib + copier, "00:8000", rom, 0x400200, "$00:8000", "behind a copier header"},
    // ExHiROM: C0-FF over the first 4 MiB, 40-7D past it.
    address_case{exhi, 0, 6 * mib, "C0:0000", rom, 0x0, "$C0:0000", "first byte"},
    address_case{exhi, 0, 6 * mib, "80:8000", rom, 0x8000, "$C0:8000", "mirror: upper half of bank 80"},
    address_case{exhi, 0, 6 * mib, "40:0000", rom, 0x400000, "$40:0000", "first byte past 4 MiB"},
    address_case{exhi, 0, 6 * mib, "00:FFC0", rom, 0x40ffc0, "$40:FFC0", "mirror: the header the console reads"},
    address_case{exhi, 0, 6 * mib, "5F:FFFF", rom, 0x5fffff, "$5F:FFFF", "last byte of 6 MiB"},
    address_case{exhi, 0, 6 * mib, "60:0000", past_end, 0x600000, "$60:0000", "just past the end"},
    address_case{exhi, 0, 8 * mib, "7D:FFFF", rom, 0x7dffff, "$7D:FFFF", "the last whole bank"},
    address_case{exhi, 0, 8 * mib, "3E:8000", rom, 0x7e8000, "$3E:8000", "upper half read only through 3E"},
    address_case{exhi, 0, 8 * mib, "3F:FFFF", rom, 0x7fffff, "$3F:FFFF", "last byte of 8 MiB"},
    address_case{exhi, 0, 6 * mib, "A0:6000", save_ram, 0, "", "save RAM"},
    address_case{exhi, 0, 6 * mib, "7F:8000", work_ram, 0, "", "work RAM bank"},
    address_case{exhi, 0, 6 * mib, "80:0000", system_area, 0, "", "below 8000"},
    address_case{exhi, copier, 6 * mib + copier, "40:0000", rom, 0x400200, "$40:0000", "behind a copier header"},
    // Game Boy: bank 0 fixed at 0000, bank nn switched in at 4000.
    address_case{gb, 0, 2 * mib, "00:0000", rom, 0x0, "$00:0000", "first byte"},
    address_case{gb, 0, 2 * mib, "00:3FFF", rom, 0x3fff, "$00:3FFF", "last byte of bank 0"},
    address_case{gb, 0, 2 * mib, "01:4000", rom, 0x4000, "$01:4000", "first byte of bank 1"},
    address_case{gb, 0, 2 * mib, "1:7fff", rom, 0x7fff, "$01:7FFF", "last byte of bank 1, short bank"},
    address_case{gb, 0, 2 * mib, "7F:7FFF", rom, 0x1fffff, "$7F:7FFF", "last byte of 2 MiB"},
    address_case{gb, 0, 2 * mib, "00:4000", rom, 0x0, "$00:0000", "bank 0 switched in at 4000"},
    address_case{gb, 0, 2 * mib, "80:4000", past_end, 0x200000, "$80:4000", "just past the end"},
    address_case{gb, 0, 2 * mib, "1FF:7FFF", past_end, 0x7fffff, "$1FF:7FFF", "last bank a register holds"},
    address_case{gb, 0, 2 * mib, "200:4000", no_such_bank, 0, "", "a bank past 1FF"},
    address_case{gb, 0, 2 * mib, "01:0000", fixed_bank, 0, "", "another bank at 0000"},
    address_case{gb, 0, 2 * mib, "01:8000", video_ram, 0, "", "video RAM"},
    address_case{gb, 0, 2 * mib, "00:A000", save_ram, 0, "", "cartridge RAM"},
    address_case{gb, 0, 2 * mib, "00:C000", work_ram, 0, "", "work RAM"},
    address_case{gb, 0, 2 * mib, "00:FDFF", work_ram, 0, "", "work RAM echo"},
    address_case{gb, 0, 2 * mib, "00:FE00", system_area, 0, "", "sprite memory"},
    address_case{gb, 0, 2 * mib, "00:FFFF", system_area, 0, "", "interrupt register"},
};

// Each row goes the whole way: word to address, address to offset, offset back to an address,
// address to text. The text is compared with canonical and not with the word, because several
// addresses read the same byte and to_address picks one: LoROM 00:8000 gives offset 0, which comes
// back as $80:8000.
TEST(address, every_case_of_every_map_reads_its_offset_and_back) {
  for (const address_case& c : address_cases) {
    SCOPED_TRACE(testing::Message() << address_map_name(c.mapping) << " " << c.word << ": " << c.what);
    const address_word word = parse_address_word(c.word);
    // A failed ASSERT leaves the whole test, so the rows after it are not tried; the EXPECT checks
    // further down let the loop go on. ASSERT stands where the next step would work on a value
    // that means nothing.
    ASSERT_EQ(word.status, address_word_status::address);
    const image_layout layout{c.mapping, c.copier_size, c.image_size};
    const offset_result result = to_offset(layout, word.value);
    ASSERT_EQ(result.status, c.status);
    // past_end carries an offset just as rom does, so both go on to the way back. The other
    // statuses have no offset, and what they owe the user instead is a reason that is not empty.
    if (c.status != rom && c.status != past_end) {
      EXPECT_NE(address_status_reason(c.status, c.mapping), "");
      continue;
    }
    EXPECT_EQ(result.offset, c.offset) << std::hex << result.offset;
    const address_result back = to_address(layout, result.offset);
    ASSERT_EQ(back.status, reach_status::reached);
    EXPECT_EQ(std::string_view(format_address(back.address).text), c.canonical);
  }
}

// An offset that to_address must refuse, with the status that says why. The offset counts from the
// start of the file, so a copier header of 200 makes 1ff its last byte.
struct unreached_case {
  address_map mapping;
  std::size_t copier_size;
  std::size_t offset;
  reach_status status;
};

// The offsets sit on the edges of what the maps read. LoROM has 80h banks of 8000 bytes, so it
// ends at 400000, or 400200 behind a copier header. ExLoROM loses banks 7E and 7F to work RAM:
// 400000 + 7E * 8000 = 7F0000. ExHiROM loses them too, but banks 3E and 3F still read the upper
// halves, which leaves 7E0000 and 7F7FFF unread while 7E8000 is reached. The Game Boy ends at 200h
// banks of 4000, 800000.
TEST(address, offsets_no_address_reads) {
  constexpr std::array cases{
      unreached_case{lo, copier, 0x1ff, reach_status::in_copier_header},
      unreached_case{gb, copier, 0, reach_status::in_copier_header},
      unreached_case{lo, 0, 0x400000, reach_status::unreachable},
      unreached_case{lo, copier, 0x400200, reach_status::unreachable},
      unreached_case{hi, 0, 0x400000, reach_status::unreachable},
      unreached_case{exlo, 0, 0x7f0000, reach_status::unreachable},
      unreached_case{exhi, 0, 0x7e0000, reach_status::unreachable},
      unreached_case{exhi, 0, 0x7f7fff, reach_status::unreachable},
      unreached_case{exhi, 0, 0x800000, reach_status::unreachable},
      unreached_case{gb, 0, 0x800000, reach_status::unreachable},
  };
  for (const unreached_case& c : cases) {
    SCOPED_TRACE(testing::Message() << address_map_name(c.mapping) << " at " << std::hex << c.offset);
    // The 16 MiB image is larger than any offset in the table, so a refusal comes from the map and
    // not from the end of the image.
    EXPECT_EQ(to_address({c.mapping, c.copier_size, 16 * mib}, c.offset).status, c.status);
  }
  // The image's size is no limit: an offset a block grew the image to has its address.
  EXPECT_EQ(to_address({lo, 0, mib}, 2 * mib).status, reach_status::reached);
}

// Every address of the map against to_address: the offsets some address reads are exactly
// the offsets to_address reaches, and each reached address reads its offset back. A copier
// header adds the same to both sides of every map, so one map is swept with one.
TEST(address, to_address_reaches_every_byte_any_address_reads) {
  constexpr std::size_t span = 0x800000 + copier;  // past the most any map reads
  for (const address_map mapping : {lo, hi, exlo, exhi, gb}) {
    for (const std::size_t copier_size : {std::size_t{0}, copier}) {
      if (copier_size != 0 && mapping != exhi) continue;
      SCOPED_TRACE(testing::Message() << address_map_name(mapping) << ", copier header " << copier_size);
      // The image is as large as the sweep, so an offset the map gives within its range is inside
      // the image, and the assertion below catches one that falls outside.
      const image_layout layout{mapping, copier_size, span};
      std::vector<bool> read(span + 1, false);
      // Game Boy banks run to 1FF, the other maps' banks to FF; the table above shows bank 100
      // refused for LoROM and bank 200 for the Game Boy.
      const unsigned banks = mapping == gb ? 0x200 : 0x100;
      for (unsigned bank = 0; bank < banks; ++bank) {
        for (unsigned address = 0; address < 0x10000; ++address) {
          const offset_result result = to_offset(layout, {static_cast<std::uint16_t>(bank), static_cast<std::uint16_t>(address)});
          // Statuses such as work_ram and save_ram come without a usable offset, so marking one
          // would wrongly claim that its byte is read.
          if (result.status != rom && result.status != past_end) continue;
          // This must come before the write below, which indexes the vector unchecked. Being an
          // ASSERT, it leaves the test and does not just record the failure.
          ASSERT_LT(result.offset, span) << std::hex << bank << ":" << address;
          read[result.offset] = true;
        }
      }
      // Stops after five mismatches per map, as one wrong bank rule would otherwise report
      // thousands of offsets.
      std::size_t mismatches = 0;
      for (std::size_t offset = 0; offset < span && mismatches < 5; ++offset) {
        const address_result back = to_address(layout, offset);
        const bool reached = back.status == reach_status::reached;
        // Catches both kinds of disagreement: an offset to_address reaches though no address gave
        // it, and one that some address gave but to_address refuses. The continue keeps such an
        // offset out of the round trip below, so it is counted once.
        if (reached != read[offset]) {
          ADD_FAILURE() << "offset " << std::hex << offset << (reached ? " reached, read by no address" : " read, not reached");
          ++mismatches;
          continue;
        }
        // Being reached is not enough, as to_address could return the address of another byte that
        // is also read. ExHiROM offset 7E8000, for one, has to come back as bank 3E, because bank
        // 7E is work RAM.
        if (reached && to_offset(layout, back.address).offset != offset) {
          ADD_FAILURE() << "offset " << std::hex << offset << " reached as " << format_address(back.address).text
                        << ", which reads another";
          ++mismatches;
        }
      }
    }
  }
}

// A word with the status expected of it. bank has 16 bits because a Game Boy bank goes up to 1FF;
// bank and address are compared just for rows whose status is address, and hold 0 in the others.
struct word_case {
  std::string_view word;
  address_word_status status;
  std::uint16_t bank;
  std::uint16_t address;
};

TEST(address, words) {
  using enum address_word_status;
  // With a colon the bank may have one to three digits and the address one to four, so 1:4000 and
  // 00:0 pass while 1234:8000 and C0:18000 do not. Without a colon the dollar sign is required and
  // exactly six digits must follow: five or seven are malformed, and C08000 without the sign is a
  // plain number. Signs, spaces, a 0x prefix and trailing characters spoil the word, and digits
  // may be in either case.
  constexpr std::array cases{
      word_case{"C0:8000", address, 0xc0, 0x8000},   word_case{"$C0:8000", address, 0xc0, 0x8000},
      word_case{"80:ffff", address, 0x80, 0xffff},   word_case{"$C08000", address, 0xc0, 0x8000},
      word_case{"$c0ffc0", address, 0xc0, 0xffc0},   word_case{"1:4000", address, 0x01, 0x4000},
      word_case{"1FF:7fff", address, 0x1ff, 0x7fff}, word_case{"00:0", address, 0, 0},
      // Plain number words, read as offsets as ever.
      word_case{"C08000", not_an_address, 0, 0}, word_case{"8000", not_an_address, 0, 0},
      word_case{"0x8000", not_an_address, 0, 0}, word_case{"", not_an_address, 0, 0},
      // Shaped like an address, but none.
      word_case{"$8000", malformed, 0, 0},       word_case{"$C0800", malformed, 0, 0},
      word_case{"$C080000", malformed, 0, 0},    word_case{"$", malformed, 0, 0},
      word_case{"C0:", malformed, 0, 0},         word_case{":8000", malformed, 0, 0},
      word_case{"C0:18000", malformed, 0, 0},    word_case{"1234:8000", malformed, 0, 0},
      word_case{"$$C0:8000", malformed, 0, 0},   word_case{"C0:80:00", malformed, 0, 0},
      word_case{"0xC0:8000", malformed, 0, 0},   word_case{"C0:-1", malformed, 0, 0},
      word_case{"C0: 8000", malformed, 0, 0},    word_case{"G0:8000", malformed, 0, 0},
      word_case{"$C0:800G", malformed, 0, 0},    word_case{"$C0:8000x", malformed, 0, 0},
  };
  for (const word_case& c : cases) {
    SCOPED_TRACE(c.word);
    const address_word word = parse_address_word(c.word);
    ASSERT_EQ(word.status, c.status);
    if (c.status != address) continue;
    EXPECT_EQ(word.value.bank, c.bank);
    EXPECT_EQ(word.value.address, c.address);
  }
}

// The mapping starts as gb so that the first successful parse visibly changes it. The two refused
// words must then leave it at ExHiROM, which lets a caller keep its earlier choice when a word is
// refused. The mixed case of the first word shows that case does not matter.
TEST(address, map_words_and_names) {
  address_map mapping = gb;
  EXPECT_TRUE(parse_address_map("ExHiROM", mapping));
  EXPECT_EQ(mapping, exhi);
  EXPECT_FALSE(parse_address_map("sa1", mapping));
  EXPECT_FALSE(parse_address_map("lo", mapping));
  EXPECT_EQ(mapping, exhi);
  // Every word of the option's list names a map, and names it once.
  std::string_view words = address_map_words;
  // The loop cuts the list at each bar; after the last word there is no bar, and words is made
  // empty to end it. Six stands for the five bank maps and gba, so a new map in the list means a
  // new count here.
  std::size_t count = 0;
  while (!words.empty()) {
    const std::size_t bar = words.find('|');
    EXPECT_TRUE(parse_address_map(words.substr(0, bar), mapping)) << words.substr(0, bar);
    ++count;
    words = bar == std::string_view::npos ? std::string_view{} : words.substr(bar + 1);
  }
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(address_map_name(gb), "Game Boy");
  EXPECT_EQ(address_map_name(address_map::gba), "GBA");
  // The errors about a bank:address word name the maps that read one: all but the last.
  EXPECT_EQ(std::string(bank_map_words) + "|gba", address_map_words);
  EXPECT_EQ(address_map_of(cartridge_mapping::exlorom), exlo);
}

// The size less 200 has to be a multiple of 8000: 8200 - 200 = 8000 passes, while 8A00 - 200 =
// 8800 does not, though 8800 is a whole number of KiB.
TEST(address, copier_header_rule_is_whole_banks_and_512) {
  EXPECT_TRUE(looks_copier_headered(0x8200));
  EXPECT_TRUE(looks_copier_headered(4 * mib + 0x200));
  EXPECT_FALSE(looks_copier_headered(0x8000));
  EXPECT_FALSE(looks_copier_headered(0x8400 + 0x200 + 0x400));  // whole KiB and 512, not whole banks
  EXPECT_FALSE(looks_copier_headered(0x8201));
}

// A header that counts for mapping at file offset at.
void put_snes_header(std::vector<std::uint8_t>& image, std::size_t at, std::uint8_t map_mode) {
  // The title is padded with spaces to the 21 characters of the field. The static_assert leaves
  // the literal's NUL out of the count, and the memcpy leaves it out of the image, so the byte
  // after the title is not touched by it.
  const char title[] = "ADDRESS TEST IMAGE   ";
  static_assert(sizeof title - 1 == title_length);
  std::memcpy(image.data() + at, title, title_length);
  image[at + map_mode_field] = map_mode;
  // The reset vector is stored low byte first and reads 8000, the start of a bank's upper half. No
  // checksum pair is written, so the headers found in the tests below do not depend on one. There
  // is no bounds check: the caller has to leave room for the whole header after at.
  image[at + reset_vector_field] = 0x00;
  image[at + reset_vector_field + 1] = 0x80;
}

// An image to build and what detection must say of it. rom_size leaves out the copier header.
// copier_size and decided_copier are kept apart so that a row can have the caller deny a header
// that is there. header_place counts from the start of the ROM, so the expected file offset is
// copier_size + header_place.
struct detection_case {
  std::size_t rom_size;
  std::size_t copier_size;     // in the image
  std::size_t decided_copier;  // what the caller passes
  std::size_t header_place;    // into the ROM; 0: none
  std::uint8_t map_mode;
  detection_status status;
  address_map mapping;
  bool read_elsewhere;
  const char* what;
};

TEST(address, map_from_the_snes_header) {
  using enum detection_status;
  // Place and map mode must agree: 20 counts at 7FC0 but not at FFC0. The same mode 20 means LoROM
  // at 7FC0 and ExLoROM at 407FC0, so there the place decides. In the fourth row the header lies
  // at file offset 81C0, and a caller who passes no copier header has it looked for at 7FC0, where
  // it is not.
  constexpr std::array cases{
      detection_case{mib, 0, 0, 0x7fc0, 0x20, found, lo, false, "LoROM"},
      detection_case{mib, 0, 0, 0xffc0, 0x31, found, hi, false, "FastROM HiROM"},
      detection_case{mib, copier, copier, 0x7fc0, 0x30, found, lo, false, "behind a copier header"},
      detection_case{mib, copier, 0, 0x7fc0, 0x20, not_found, lo, false, "a copier header the caller said is not there"},
      detection_case{6 * mib, 0, 0, 0x407fc0, 0x20, found, exlo, false, "ExLoROM at its extended place"},
      detection_case{6 * mib, copier, copier, 0x40ffc0, 0x35, found, exhi, false, "ExHiROM behind a copier header"},
      detection_case{6 * mib, 0, 0, 0x7fc0, 0x20, found, lo, true, "over 4 MiB, header only at 7FC0"},
      detection_case{6 * mib, 0, 0, 0xffc0, 0x21, found, hi, true, "over 4 MiB, header only at FFC0"},
      detection_case{mib, 0, 0, 0x7fc0, 0x23, chip_mapping, lo, false, "SA-1"},
      detection_case{2 * mib, 0, 0, 0x7fc0, 0x32, chip_mapping, lo, false, "S-DD1, FastROM"},
      detection_case{2 * mib, 0, 0, 0xffc0, 0x3a, chip_mapping, hi, false, "SPC7110"},
      detection_case{mib, 0, 0, 0, 0, not_found, lo, false, "no header"},
      detection_case{mib, 0, 0, 0xffc0, 0x20, not_found, lo, false, "a LoROM mode at the HiROM place"},
  };
  for (const detection_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> image(c.copier_size + c.rom_size, 0);
    if (c.header_place != 0) put_snes_header(image, c.copier_size + c.header_place, c.map_mode);
    const map_detection detection = detect_address_map(image, c.decided_copier);
    ASSERT_EQ(detection.status, c.status);
    // Rows that find nothing carry lo just to fill the field. A chip_mapping row goes on, since
    // detection still has to name the map, the header's offset and its mode.
    if (c.status == not_found) continue;
    EXPECT_EQ(detection.mapping, c.mapping);
    EXPECT_EQ(detection.header_offset, c.copier_size + c.header_place);
    EXPECT_EQ(detection.map_mode, c.map_mode);
    EXPECT_EQ(detection.emulators.read_elsewhere, c.read_elsewhere);
    if (c.read_elsewhere) {
      // A header at 7FC0 in a 6 MiB image is expected to be read at 407FC0 by emulators. The rows
      // that get here have no copier header, so none is added to the expected offset.
      EXPECT_EQ(detection.emulators.offset, c.header_place + 0x400000);
    }
  }

  // Two candidates that count: no map, as --fix-checksum finds no header.
  std::vector<std::uint8_t> both(mib, 0);
  put_snes_header(both, 0x7fc0, 0x20);
  put_snes_header(both, 0xffc0, 0x21);
  EXPECT_EQ(detect_address_map(both, 0).status, not_found);
}

TEST(address, gba_number_words) {
  struct gba_case {
    std::uint32_t value;
    bool limit;
    bool address;
    std::uint32_t offset;
    const char* what;
  };
  // The ROM shows up three times, 2000000 bytes each, from 08000000, 0A000000 and 0C000000, and
  // the offset is the distance from the start of its region: 0A123456 gives 123456. A limit names
  // the byte after the last one, so a value on a border belongs to the region before it: 0A000000
  // is offset 0 as an address but 2000000 as a limit. For the same reason 0E000000 is accepted as
  // a limit and not as an address.
  constexpr gba_case cases[] = {
      {0x07ffffff, false, false, 0, "below the ROM: a file offset"},
      {0x00123456, false, false, 0, "a small number: a file offset"},
      {0x08000000, false, true, 0, "the first ROM byte"},
      {0x08123456, false, true, 0x123456, "wait state 0"},
      {0x0a123456, false, true, 0x123456, "wait state 1"},
      {0x0c123456, false, true, 0x123456, "wait state 2"},
      {0x09ffffff, false, true, 0x1ffffff, "the last byte of the first region"},
      {0x0dffffff, false, true, 0x1ffffff, "the last byte of the last mirror"},
      {0x0e000000, false, false, 0, "past the mirrors: a file offset"},
      {0xffffffff, false, false, 0, "the largest number"},
      {0x08000000, true, true, 0, "a limit at the ROM's start"},
      {0x08000001, true, true, 1, "a limit one byte in"},
      {0x0a000000, true, true, 0x2000000, "a limit at the first region's end"},
      {0x0a000001, true, true, 1, "a limit one byte into the next mirror"},
      {0x0c000000, true, true, 0x2000000, "a limit at the second region's end"},
      {0x0e000000, true, true, 0x2000000, "a limit at the last mirror's end"},
      {0x0e000001, true, false, 0, "a limit past the mirrors"},
      {0x07ffffff, true, false, 0, "a limit below the ROM"},
  };
  for (const gba_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The marker is no offset the table expects, so the check below can tell that a refused word
    // left the output alone.
    std::uint32_t offset = 0xdeadbeef;
    EXPECT_EQ(gba_word_offset(c.value, c.limit, offset), c.address);
    EXPECT_EQ(offset, c.address ? c.offset : 0xdeadbeef);
    std::uint32_t back = 0;
    // Every offset a word names prints as an address that names it again.
    if (c.address) {
      ASSERT_TRUE(gba_address_of(offset, back));
      // The address that comes back may lie in another mirror than the word did, so the offsets
      // are compared and not the addresses. The flag is passed on because offset 2000000 has a
      // meaning just as a limit.
      EXPECT_EQ(gba_word_offset(back, c.limit, offset), true);
      EXPECT_EQ(offset, c.offset);
    }
  }
  std::uint32_t address = 0;
  // Offset 2000000 had to be accepted above as the end of a region; one more lies beyond both the
  // bytes and that end.
  EXPECT_FALSE(gba_address_of(0x2000001, address));
  // A bank word names no GBA byte.
  EXPECT_EQ(to_offset({address_map::gba, 0, 0x10000}, {0xc0, 0x8000}).status, no_such_bank);
  // Offset 0 is inside this 64 KiB image, yet it is refused: the GBA map has no bank addresses,
  // and its offsets are turned into addresses by gba_address_of.
  EXPECT_EQ(to_address({address_map::gba, 0, 0x10000}, 0).status, reach_status::unreachable);
}

// The one image is built up in steps, and the order matters: the GBA bytes alone, then a SNES
// header added, then a Game Boy header on top. Each addition leaves the earlier headers in place,
// so each check shows which of the headers present wins.
TEST(address, gba_header_and_complement) {
  std::vector<std::uint8_t> image(0x8000, 0);
  // The pattern puts varied bytes into the range the complement covers. The two fixed bytes have
  // to be set after it, as it would leave 7A at 3 and C5 at b2.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 11);
  image[3] = 0xea;
  image[0xb2] = 0x96;
  // The complement as the BIOS checks it: 19h plus the bytes 0a0-0bd is 0 in 8 bits.
  const std::uint8_t check = gba_complement(image);
  unsigned sum = 0x19 + check;
  for (std::size_t i = 0xa0; i < 0xbd; ++i) sum += image[i];
  EXPECT_EQ(sum & 0xff, 0u);
  // With zeros in the range just the 19 is left, and 19 + E7 = 100, which is 0 in 8 bits.
  EXPECT_EQ(gba_complement(std::vector<std::uint8_t>(0xc0, 0)), 0xe7);

  // The header is told whatever its complement holds.
  EXPECT_TRUE(gba_header_present(image));
  // The image's own complement byte is wrong here: the pattern left 5C at bd, where the bytes
  // before it call for 89. The header is found all the same.
  map_detection detection = detect_address_map(image, 0);
  ASSERT_EQ(detection.status, detection_status::found);
  EXPECT_EQ(detection.mapping, address_map::gba);
  EXPECT_EQ(detection.header_offset, 0u);
  // Either fixed byte missing: no GBA header, no map.
  for (const std::size_t at : {std::size_t{3}, std::size_t{0xb2}}) {
    // A fresh copy for each pass, so that one byte is missing at a time and each is shown to be
    // needed by itself.
    std::vector<std::uint8_t> broken = image;
    broken[at] = 0;
    EXPECT_FALSE(gba_header_present(broken));
    EXPECT_EQ(detect_address_map(broken, 0).status, detection_status::not_found);
  }
  // A SNES header found outweighs the two bytes, which a SNES image may hold by chance.
  put_snes_header(image, 0x7fc0, 0x20);
  EXPECT_EQ(detect_address_map(image, 0).mapping, lo);
  // A Game Boy header that holds comes first of all.
  std::copy(gb_boot_logo.begin(), gb_boot_logo.end(), image.begin() + gb_logo_field);
  // The checksums come last because the Game Boy's sum over the whole cartridge also covers the
  // logo and the SNES header; bytes changed after this would leave it stale.
  write_gb_checksums(image, compute_gb_checksums(image));
  EXPECT_EQ(detect_address_map(image, 0).mapping, gb);
}

// The image holds both headers from the start, so spoiling the Game Boy one has to bring out the
// SNES one. That shows detection going on to the next kind of header instead of giving up.
TEST(address, map_from_the_game_boy_header) {
  std::vector<std::uint8_t> image(0x8000, 0);
  std::copy(gb_boot_logo.begin(), gb_boot_logo.end(), image.begin() + gb_logo_field);
  // A SNES header too, which the Game Boy header holding outweighs.
  put_snes_header(image, 0x7fc0, 0x20);
  write_gb_checksums(image, compute_gb_checksums(image));
  map_detection detection = detect_address_map(image, 0);
  ASSERT_EQ(detection.status, detection_status::found);
  EXPECT_EQ(detection.mapping, gb);
  // The offset is where the header area starts, not where the logo inside it does.
  EXPECT_EQ(detection.header_offset, 0x100u);

  // The logo without the header checksum is no Game Boy header: the SNES one is found.
  image[gb_header_checksum_field] ^= 0xff;
  detection = detect_address_map(image, 0);
  ASSERT_EQ(detection.status, detection_status::found);
  EXPECT_EQ(detection.mapping, lo);
}

}  // namespace
