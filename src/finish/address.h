// SNES, Game Boy and GBA addresses: the memory maps that tie a bank and a 16-bit address to a
// byte of the image, both ways; the address words a script writes; and telling an
// image's map from its own header. The rules of each map are laid out in doc/addresses.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "finish/header.h"

namespace cartpack {

enum class address_map { lorom, hirom, exlorom, exhirom, gb, gba };

// "LoROM", "HiROM", "ExLoROM", "ExHiROM", "Game Boy", "GBA".
std::string_view address_map_name(address_map mapping);

// The words an option names a map by, as a user types them and --help lists them.
constexpr std::string_view address_map_words = "lorom|hirom|exlorom|exhirom|gb|gba";
// The maps whose addresses are words of a bank and an address (C0:8000), which an error
// about such a word names.
constexpr std::string_view bank_map_words = "lorom|hirom|exlorom|exhirom|gb";

// Reads one of address_map_words, in any case, into mapping. False, mapping untouched,
// for any other word.
bool parse_address_map(std::string_view word, address_map& mapping);

// The map a SNES header found by find_header names.
address_map address_map_of(cartridge_mapping mapping);

// A bank and the 16-bit address in it. A SNES bank is 00-ff; a Game Boy bank, the number
// the cartridge's bank register holds, up to 1ff.
struct bank_address {
  std::uint16_t bank;
  std::uint16_t address;
};

enum class address_word_status {
  address,         // value holds the bank and address
  not_an_address,  // no colon and no leading $: a plain number word, read as it always was
  malformed,       // shaped like an address (a colon, or a leading $) but not one
};

struct address_word {
  address_word_status status;
  bank_address value;
};

// Reads a whole word as an address: bank, colon, address (C0:8000, 80:ffff, 01:4000),
// either with a leading $ ($C0:8000); or $ and exactly six hex digits, bank then address
// ($C08000). A bank is one to three hex digits, an address one to four; either case.
// Anything else with a colon or a leading $ is malformed (0x, a sign, a space, a missing
// part, a digit too many). Never reads past word.
address_word parse_address_word(std::string_view word);

// Where an image's bytes start and end. copier_size is the copier header in front of the
// ROM (0 or copier_header_size); image_size the whole file's size, header included.
struct image_layout {
  address_map mapping;
  std::size_t copier_size;
  std::size_t image_size;
};

// A copier puts 512 bytes in front of an image whose size is whole 32 KiB banks: the rule
// the scan's warning and the address translation share when no option decides it.
bool looks_copier_headered(std::uint64_t image_size);

enum class address_status {
  rom,           // offset is the file offset of the ROM byte the address reads
  past_end,      // the map puts a ROM byte there, at offset, but the image ends before it
  work_ram,      // SNES banks 7e-7f; Game Boy c000-fdff (work RAM and its echo)
  system_area,   // SNES banks 00-3f and 80-bf below 8000 (RAM mirror, registers, expansion);
                 // Game Boy fe00-ffff (sprite memory, I/O registers, high RAM)
  save_ram,      // the map's battery RAM area; Game Boy a000-bfff (cartridge RAM)
  video_ram,     // Game Boy 8000-9fff
  fixed_bank,    // Game Boy 0000-3fff with a bank other than 00: only bank 0 lies there
  no_such_bank,  // a SNES bank past ff, a Game Boy bank past 1ff; any bank under the GBA map,
                 // whose addresses are plain numbers (gba_rom_offset)
};

struct offset_result {
  address_status status;
  std::size_t offset;  // a file offset, copier header included; meaningful for rom and past_end
};

// The file offset address reads under layout's map, or why it reads no byte of ROM.
// An address the map gives a ROM byte beyond the image's end is past_end with that byte's
// offset (a write there grows the image); no address is folded back onto a shorter image
// the way a cartridge's mirroring of a small ROM would.
offset_result to_offset(const image_layout& layout, bank_address address);

// Why address_status status reads no ROM under mapping, in words for an error line:
// "banks 7E-7F are work RAM". Empty for rom; past_end leaves the sizes to the caller.
std::string_view address_status_reason(address_status status, address_map mapping);

enum class reach_status {
  reached,           // address reads the byte at the offset
  in_copier_header,  // the offset lies in the copier header, which no address reads
  unreachable,       // the map reads no address from this far into the ROM
};

struct address_result {
  reach_status status;
  bank_address address;  // meaningful when reached
};

// The address that reads file offset under layout's map, in the one form that reaches every
// byte the map reaches: LoROM banks 80-ff; HiROM banks c0-ff; ExLoROM 80-ff, then 00-7d;
// ExHiROM c0-ff, then 40-7d, then the upper halves of 3e-3f; Game Boy 00:0000-3fff, then
// nn:4000-7fff. The image's size does not limit it: a block an encode grew the image by has
// an address too. to_offset gives the offset back for every address reached.
address_result to_address(const image_layout& layout, std::size_t offset);

// "$C0:8000": $, the bank in two hex digits (three for a Game Boy bank past ff), a colon
// and the address in four, upper case, ended by a NUL.
struct address_text {
  char text[12];
};
address_text format_address(bank_address address);

// A GBA ROM address: the cartridge's 32 MiB read at 08000000, and again at 0A000000 and
// 0C000000 (the three wait-state regions).
constexpr std::uint32_t gba_rom_start = 0x08000000;
constexpr std::uint32_t gba_rom_end = 0x0e000000;  // one past the last mirror
constexpr std::uint32_t gba_rom_mask = 0x01ffffff;

// The file offset a GBA number word names: a value 08000000-0DFFFFFF is a ROM address,
// offset value & 1FFFFFF; as a limit (one past a block) the range is 08000000-0E000000 and
// each region's end is its block's end, so 0A000000 is 2000000 and 08000000 is 0. False for
// any other value, which stays the file offset it always was.
bool gba_word_offset(std::uint32_t value, bool limit, std::uint32_t& offset);

// The ROM address of file offset (08000000 + offset) when the offset is at most 32 MiB
// (2000000 is the ROM's end, 0A000000, the form a limit word reads back).
bool gba_address_of(std::size_t offset, std::uint32_t& address);

// True when image holds a GBA header: 96h at 00B2 and an ARM branch (EAh) as the top byte
// of the first instruction, at 0003. The complement check at 00BD is not asked for: a
// changed header breaks it, and --fix-checksum is how it is set again.
bool gba_header_present(std::span<const std::uint8_t> image);

// The GBA header's complement check for 00BD: 0 minus the bytes 00A0-00BC, minus 19h,
// kept to 8 bits. image must reach 00BD.
constexpr std::size_t gba_complement_field = 0xbd;
std::uint8_t gba_complement(std::span<const std::uint8_t> image);

enum class detection_status {
  found,         // mapping is the image's map
  not_found,     // no Game Boy or GBA header, and find_header finds no SNES header
  chip_mapping,  // the SNES header found names a chip (S-DD1, SA-1, SPC7110) whose ROM
                 // mapping none of the maps here follows: the user must name one
};

struct map_detection {
  detection_status status;
  address_map mapping;         // found: the map; chip_mapping: the header's place (LoROM, HiROM)
  std::size_t header_offset;   // file offset of the SNES header's title, or of the Game Boy's 0100
  std::uint8_t map_mode;       // the SNES header's map-mode byte; 0 for a Game Boy image
  // An image over 4 MiB whose header lies only at 7fc0 or ffc0 maps by that header (LoROM,
  // HiROM), but emulators read it as the extended layout: read_elsewhere is set, and the
  // mapping and offset they read are those of --fix-checksum's warning.
  emulator_reading emulators;
};

// The image's map from its own header, behind a copier header of copier_size bytes: a Game
// Boy header that holds (gb_header_holds) first, then the SNES header find_header_behind
// finds, then a GBA header at the file's start (gba_header_present; a GBA image has no
// copier header), which asks the least of the bytes and so comes last; the extended places included and exactly one candidate counting. Reads only image.
map_detection detect_address_map(std::span<const std::uint8_t> image, std::size_t copier_size);

}  // namespace cartpack
