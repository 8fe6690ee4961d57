// The memory maps as arithmetic on the bank and the address, both ways, the address words,
// and the map told from the image's header; see address.h and doc/addresses.md.
#include "finish/address.h"

#include <array>

#include "finish/gb_header.h"

namespace cartpack {
namespace {

constexpr std::size_t lorom_bank_size = 0x8000;   // the upper half of a bank
constexpr std::size_t hirom_bank_size = 0x10000;  // a whole bank
constexpr std::size_t gb_bank_size = 0x4000;
// The extended layouts put banks 80-ff (LoROM) or c0-ff (HiROM) over the first 4 MiB of
// the file and the lower banks past it.
constexpr std::size_t extended_start = 0x400000;
constexpr std::uint16_t rom_half = 0x8000;
constexpr std::uint16_t last_snes_bank = 0xff;
constexpr std::uint16_t last_gb_bank = 0x1ff;  // a 9-bit bank register: 8 MiB

// The bank without its FastROM bit: 00-3f and 80-bf alike, and so on.
constexpr unsigned low_bank(unsigned bank) { return bank & 0x7f; }
constexpr bool is_work_ram_bank(unsigned bank) { return bank == 0x7e || bank == 0x7f; }
constexpr bool is_system_bank(unsigned bank) { return low_bank(bank) < 0x40; }

struct rom_place {
  address_status status;
  std::size_t rom_offset;  // into the ROM, behind any copier header
};

constexpr rom_place nowhere(address_status status) { return {status, 0}; }

// LoROM and ExLoROM: ROM in the upper half of every bank; the lower halves of 40-6f and
// c0-ef read the same bytes as their upper halves; 70-7d and f0-ff below 8000 are save RAM.
rom_place lorom_place(unsigned bank, unsigned address, bool extended) {
  if (is_work_ram_bank(bank)) return nowhere(address_status::work_ram);
  if (address < rom_half) {
    if (is_system_bank(bank)) return nowhere(address_status::system_area);
    if (low_bank(bank) >= 0x70) return nowhere(address_status::save_ram);
  }
  const std::size_t within = address & (rom_half - 1u);
  if (extended && bank < 0x80) return {address_status::rom, extended_start + bank * lorom_bank_size + within};
  return {address_status::rom, low_bank(bank) * lorom_bank_size + within};
}

// HiROM and ExHiROM: banks 40-7d and c0-ff are ROM from 0000; banks 00-3f and 80-bf read
// the same bytes in their upper halves, and 20-3f and a0-bf hold save RAM at 6000-7fff.
rom_place hirom_place(unsigned bank, unsigned address, bool extended) {
  if (is_work_ram_bank(bank)) return nowhere(address_status::work_ram);
  if (is_system_bank(bank) && address < rom_half) {
    const bool save_ram = low_bank(bank) >= 0x20 && address >= 0x6000;
    return nowhere(save_ram ? address_status::save_ram : address_status::system_area);
  }
  const std::size_t bank_index = bank & 0x3fu;
  if (extended && bank < 0x80) return {address_status::rom, extended_start + bank_index * hirom_bank_size + address};
  return {address_status::rom, bank_index * hirom_bank_size + address};
}

// Bank 0 at 0000-3fff; bank nn at 4000-7fff; the rest of the address space is not the
// cartridge's ROM.
rom_place gb_place(unsigned bank, unsigned address) {
  if (address < gb_bank_size) {
    return bank == 0 ? rom_place{address_status::rom, address} : nowhere(address_status::fixed_bank);
  }
  if (address < 0x8000) {
    if (bank > last_gb_bank) return nowhere(address_status::no_such_bank);
    return {address_status::rom, bank * gb_bank_size + (address - gb_bank_size)};
  }
  if (address < 0xa000) return nowhere(address_status::video_ram);
  if (address < 0xc000) return nowhere(address_status::save_ram);
  if (address < 0xfe00) return nowhere(address_status::work_ram);
  return nowhere(address_status::system_area);
}

rom_place place_of(address_map mapping, bank_address address) {
  const unsigned bank = address.bank;
  const unsigned within = address.address;
  if (mapping == address_map::gb) return gb_place(bank, within);
  if (mapping == address_map::gba) return nowhere(address_status::no_such_bank);
  if (bank > last_snes_bank) return nowhere(address_status::no_such_bank);
  switch (mapping) {
    case address_map::lorom: return lorom_place(bank, within, false);
    case address_map::exlorom: return lorom_place(bank, within, true);
    case address_map::hirom: return hirom_place(bank, within, false);
    case address_map::exhirom: return hirom_place(bank, within, true);
    case address_map::gb:
    case address_map::gba: break;
  }
  return nowhere(address_status::no_such_bank);
}

bank_address make_address(std::size_t bank, std::size_t address) {
  return {static_cast<std::uint16_t>(bank), static_cast<std::uint16_t>(address)};
}

constexpr address_result unreachable{reach_status::unreachable, {0, 0}};

address_result reach(std::size_t bank, std::size_t address) {
  return {reach_status::reached, make_address(bank, address)};
}

address_result lorom_address(std::size_t rom_offset, bool extended) {
  if (rom_offset < extended_start) return reach(0x80 + rom_offset / lorom_bank_size, rom_half + rom_offset % lorom_bank_size);
  const std::size_t upper = rom_offset - extended_start;
  if (!extended || upper >= 0x7e * lorom_bank_size) return unreachable;
  return reach(upper / lorom_bank_size, rom_half + upper % lorom_bank_size);
}

address_result hirom_address(std::size_t rom_offset, bool extended) {
  if (rom_offset < extended_start) return reach(0xc0 + rom_offset / hirom_bank_size, rom_offset % hirom_bank_size);
  const std::size_t upper = rom_offset - extended_start;
  if (!extended || upper >= 0x40 * hirom_bank_size) return unreachable;
  if (upper < 0x3e * hirom_bank_size) return reach(0x40 + upper / hirom_bank_size, upper % hirom_bank_size);
  // 7e and 7f are work RAM: the last two banks' upper halves are read through 3e and 3f.
  if (upper % hirom_bank_size < rom_half) return unreachable;
  return reach(upper / hirom_bank_size, upper % hirom_bank_size);
}

address_result gb_address(std::size_t rom_offset) {
  if (rom_offset < gb_bank_size) return reach(0, rom_offset);
  const std::size_t bank = rom_offset / gb_bank_size;
  if (bank > last_gb_bank) return unreachable;
  return reach(bank, gb_bank_size + rom_offset % gb_bank_size);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// digits as hex into value: false unless there are min_digits to max_digits of them, all hex.
bool read_hex(std::string_view digits, std::size_t min_digits, std::size_t max_digits, std::uint16_t& value) {
  if (digits.size() < min_digits || digits.size() > max_digits) return false;
  unsigned sum = 0;
  for (const char c : digits) {
    const int digit = hex_digit(c);
    if (digit < 0) return false;
    sum = sum << 4 | static_cast<unsigned>(digit);
  }
  value = static_cast<std::uint16_t>(sum);
  return true;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_word(std::string_view typed, std::string_view known) {
  if (typed.size() != known.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (lower(typed[i]) != known[i]) return false;
  }
  return true;
}

struct map_word {
  std::string_view word;
  address_map mapping;
};

constexpr map_word map_words[] = {
    map_word{"lorom", address_map::lorom},     map_word{"hirom", address_map::hirom},
    map_word{"exlorom", address_map::exlorom}, map_word{"exhirom", address_map::exhirom},
    map_word{"gb", address_map::gb},           map_word{"gba", address_map::gba},
};

// Bit 4 of the map mode is the ROM speed; these modes name a chip that maps ROM its own way.
constexpr std::uint8_t speed_bit = 0x10;
bool names_chip(std::uint8_t map_mode) {
  const auto mode = static_cast<std::uint8_t>(map_mode & ~speed_bit);
  return mode == 0x22 || mode == 0x23 || mode == 0x2a;  // S-DD1, SA-1, SPC7110
}

constexpr std::size_t gb_header_start = 0x100;

}  // namespace

std::string_view address_map_name(address_map mapping) {
  switch (mapping) {
    case address_map::lorom: return "LoROM";
    case address_map::hirom: return "HiROM";
    case address_map::exlorom: return "ExLoROM";
    case address_map::exhirom: return "ExHiROM";
    case address_map::gb: return "Game Boy";
    case address_map::gba: return "GBA";
  }
  return "";
}

bool parse_address_map(std::string_view word, address_map& mapping) {
  for (const map_word& known : map_words) {
    if (same_word(word, known.word)) {
      mapping = known.mapping;
      return true;
    }
  }
  return false;
}

address_map address_map_of(cartridge_mapping mapping) {
  switch (mapping) {
    case cartridge_mapping::lorom: return address_map::lorom;
    case cartridge_mapping::hirom: return address_map::hirom;
    case cartridge_mapping::exlorom: return address_map::exlorom;
    case cartridge_mapping::exhirom: return address_map::exhirom;
  }
  return address_map::lorom;
}

address_word parse_address_word(std::string_view word) {
  const bool dollar = !word.empty() && word.front() == '$';
  const std::size_t colon = word.find(':');
  if (!dollar && colon == std::string_view::npos) return {address_word_status::not_an_address, {0, 0}};
  constexpr address_word malformed{address_word_status::malformed, {0, 0}};
  const std::string_view rest = dollar ? word.substr(1) : word;
  bank_address value{0, 0};
  if (colon == std::string_view::npos) {
    // $bbaaaa: exactly six digits, so that $8000 is never taken for an address in bank 00.
    if (rest.size() != 6 || !read_hex(rest.substr(0, 2), 2, 2, value.bank) ||
        !read_hex(rest.substr(2), 4, 4, value.address)) {
      return malformed;
    }
    return {address_word_status::address, value};
  }
  const std::size_t split = rest.find(':');
  if (!read_hex(rest.substr(0, split), 1, 3, value.bank) || !read_hex(rest.substr(split + 1), 1, 4, value.address)) {
    return malformed;
  }
  return {address_word_status::address, value};
}

bool looks_copier_headered(std::uint64_t image_size) {
  return image_size % lorom_bank_size == copier_header_size;
}

offset_result to_offset(const image_layout& layout, bank_address address) {
  const rom_place place = place_of(layout.mapping, address);
  if (place.status != address_status::rom) return {place.status, 0};
  const std::size_t rom_size = layout.image_size > layout.copier_size ? layout.image_size - layout.copier_size : 0;
  const std::size_t offset = layout.copier_size + place.rom_offset;
  return {place.rom_offset < rom_size ? address_status::rom : address_status::past_end, offset};
}

std::string_view address_status_reason(address_status status, address_map mapping) {
  const bool gb = mapping == address_map::gb;
  const bool lorom_family = mapping == address_map::lorom || mapping == address_map::exlorom;
  switch (status) {
    case address_status::rom: return "";
    case address_status::past_end: return "past the image's end";
    case address_status::work_ram: return gb ? "C000-FDFF is work RAM" : "banks 7E-7F are work RAM";
    case address_status::system_area:
      return gb ? "FE00-FFFF holds sprite memory, I/O registers and high RAM"
                : "banks 00-3F and 80-BF hold RAM mirrors, registers and expansion below 8000";
    case address_status::save_ram:
      if (gb) return "A000-BFFF is cartridge RAM";
      return lorom_family ? "banks 70-7D and F0-FF are save RAM below 8000"
                          : "6000-7FFF in banks 20-3F and A0-BF is save RAM";
    case address_status::video_ram: return "8000-9FFF is video RAM";
    case address_status::fixed_bank: return "0000-3FFF holds bank 00 only; bank nn is read at nn:4000-7FFF";
    case address_status::no_such_bank:
      if (mapping == address_map::gba) return "a GBA address is a plain number, 08000000-0DFFFFFF";
      return gb ? "a Game Boy bank is at most 1FF" : "a SNES bank is at most FF";
  }
  return "";
}

address_result to_address(const image_layout& layout, std::size_t offset) {
  if (offset < layout.copier_size) return {reach_status::in_copier_header, {0, 0}};
  const std::size_t rom_offset = offset - layout.copier_size;
  switch (layout.mapping) {
    case address_map::lorom: return lorom_address(rom_offset, false);
    case address_map::exlorom: return lorom_address(rom_offset, true);
    case address_map::hirom: return hirom_address(rom_offset, false);
    case address_map::exhirom: return hirom_address(rom_offset, true);
    case address_map::gb: return gb_address(rom_offset);
    case address_map::gba: break;  // no bank form: gba_rom_address
  }
  return unreachable;
}

address_text format_address(bank_address address) {
  constexpr char digits[] = "0123456789ABCDEF";
  address_text out{};
  std::size_t at = 0;
  out.text[at++] = '$';
  if (address.bank > 0xff) out.text[at++] = digits[address.bank >> 8 & 0xf];
  out.text[at++] = digits[address.bank >> 4 & 0xf];
  out.text[at++] = digits[address.bank & 0xf];
  out.text[at++] = ':';
  for (int shift = 12; shift >= 0; shift -= 4) out.text[at++] = digits[address.address >> shift & 0xf];
  out.text[at] = '\0';
  return out;
}

bool gba_word_offset(std::uint32_t value, bool limit, std::uint32_t& offset) {
  if (value < gba_rom_start) return false;
  if (!limit) {
    if (value >= gba_rom_end) return false;
    offset = value & gba_rom_mask;
    return true;
  }
  if (value > gba_rom_end) return false;
  // One past a block: a region's last byte ends it at the region's end, 2000000.
  offset = value == gba_rom_start ? 0 : ((value - 1u) & gba_rom_mask) + 1u;
  return true;
}

bool gba_address_of(std::size_t offset, std::uint32_t& address) {
  // 2000000, one past the ROM, is where a block ending at the ROM's end stops: 0A000000,
  // which a limit word reads back as 2000000.
  if (offset > gba_rom_mask + std::size_t{1}) return false;
  address = gba_rom_start + static_cast<std::uint32_t>(offset);
  return true;
}

constexpr std::size_t gba_branch_byte = 0x03;
constexpr std::size_t gba_fixed_field = 0xb2;
constexpr std::size_t gba_checked_start = 0xa0;

bool gba_header_present(std::span<const std::uint8_t> image) {
  return image.size() > gba_complement_field && image[gba_branch_byte] == 0xea && image[gba_fixed_field] == 0x96;
}

std::uint8_t gba_complement(std::span<const std::uint8_t> image) {
  unsigned sum = 0;
  for (std::size_t at = gba_checked_start; at < gba_complement_field; ++at) sum += image[at];
  return static_cast<std::uint8_t>(0u - sum - 0x19u);
}

map_detection detect_address_map(std::span<const std::uint8_t> image, std::size_t copier_size) {
  const std::span<const std::uint8_t> rom = image.size() >= copier_size ? image.subspan(copier_size) : image;
  const std::size_t rom_start = image.size() - rom.size();
  if (gb_header_holds(rom)) {
    const std::size_t at = rom_start + gb_header_start;
    return {detection_status::found, address_map::gb, at, 0, {false, cartridge_mapping::lorom, at}};
  }
  const cartridge_header header = find_header_behind(image, copier_size);
  if (header.status != header_status::found) {
    if (gba_header_present(image)) {
      return {detection_status::found, address_map::gba, 0, 0, {false, cartridge_mapping::lorom, 0}};
    }
    return {detection_status::not_found, address_map::lorom, 0, 0, {false, cartridge_mapping::lorom, 0}};
  }
  const std::uint8_t map_mode = image[header.offset + map_mode_field];
  const emulator_reading emulators = header_emulators_read(image, header);
  const detection_status status = names_chip(map_mode) ? detection_status::chip_mapping : detection_status::found;
  return {status, address_map_of(header.mapping), header.offset, map_mode, emulators};
}

}  // namespace cartpack
