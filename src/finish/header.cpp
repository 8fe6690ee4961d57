// The header search: four fixed candidates, each checked on the bytes it would hold, and
// the place emulators read instead on an image past 4 MiB.
#include "finish/header.h"

#include <algorithm>
#include <array>

namespace cartpack {
namespace {

struct candidate {
  cartridge_mapping mapping;
  std::size_t offset;  // in the image without its copier header
};

constexpr candidate candidates[]{
    candidate{cartridge_mapping::lorom, 0x7fc0},
    candidate{cartridge_mapping::hirom, 0xffc0},
    candidate{cartridge_mapping::exlorom, 0x407fc0},
    candidate{cartridge_mapping::exhirom, 0x40ffc0},
};

// The extended layouts put the lower 4 MiB of the address space past this much of the file.
constexpr std::size_t extended_start = 0x400000;

constexpr std::uint16_t lowest_rom_address = 0x8000;

// Bit 4 of the map mode is the ROM speed (FastROM), not the mapping.
constexpr std::uint8_t speed_bit = 0x10;
constexpr std::uint8_t lorom_mode = 0x20;
constexpr std::uint8_t hirom_mode = 0x21;
constexpr std::uint8_t exhirom_mode = 0x25;

// Besides the plain modes, the LoROM place also holds the S-DD1 (22) and SA-1 (23) modes
// and the HiROM place the SPC7110 mode (2a), whose images are hacked the same way. An
// ExLoROM image keeps the plain LoROM mode: only its place tells it apart.
bool names_mapping(std::uint8_t map_mode, cartridge_mapping mapping) {
  const auto mode = static_cast<std::uint8_t>(map_mode & ~speed_bit);
  switch (mapping) {
    case cartridge_mapping::lorom: return mode == lorom_mode || mode == 0x22 || mode == 0x23;
    case cartridge_mapping::hirom: return mode == hirom_mode || mode == 0x2a;
    case cartridge_mapping::exlorom: return mode == lorom_mode;
    case cartridge_mapping::exhirom: return mode == exhirom_mode;
  }
  return false;
}

// Printable ASCII, and the half-width katakana (a1..df) that Japanese titles are written in.
bool printable(std::uint8_t byte) { return (byte >= 0x20 && byte <= 0x7e) || (byte >= 0xa1 && byte <= 0xdf); }

bool counts(std::span<const std::uint8_t> header, cartridge_mapping mapping) {
  const auto title = header.subspan(title_field, title_length);
  const unsigned reset = unsigned{header[reset_vector_field]} | unsigned{header[reset_vector_field + 1]} << 8;
  return names_mapping(header[map_mode_field], mapping) && reset >= lowest_rom_address &&
         std::ranges::all_of(title, printable);
}

}  // namespace

cartridge_header find_header(std::span<const std::uint8_t> image, std::size_t original_size) {
  const std::size_t copier_size = original_size % 1024 == copier_header_size ? copier_header_size : 0;
  return find_header_behind(image, copier_size);
}

cartridge_header find_header_behind(std::span<const std::uint8_t> image, std::size_t requested_copier_size) {
  const std::size_t copier_size = image.size() >= requested_copier_size ? requested_copier_size : 0;
  const auto rom = image.subspan(copier_size);
  cartridge_header found{header_status::not_found, cartridge_mapping::lorom, copier_size, 0};
  std::size_t counting = 0;
  for (const candidate& place : candidates) {
    if (rom.size() < place.offset || rom.size() - place.offset < header_length) continue;
    if (!counts(rom.subspan(place.offset, header_length), place.mapping)) continue;
    ++counting;
    found.mapping = place.mapping;
    found.offset = copier_size + place.offset;
  }
  if (counting == 1) found.status = header_status::found;
  return found;
}

cartridge_header find_header(std::span<const std::uint8_t> image) { return find_header(image, image.size()); }

emulator_reading header_emulators_read(std::span<const std::uint8_t> image, const cartridge_header& header) {
  const emulator_reading as_found{false, header.mapping, header.offset};
  if (header.status != header_status::found || image.size() - header.copier_size <= extended_start) return as_found;
  // Only the plain modes: the chips' own modes say how they map their ROM.
  const auto mode = static_cast<std::uint8_t>(image[header.offset + map_mode_field] & ~speed_bit);
  if (header.mapping == cartridge_mapping::lorom && mode == lorom_mode) {
    return {true, cartridge_mapping::exlorom, header.offset + extended_start};
  }
  if (header.mapping == cartridge_mapping::hirom && mode == hirom_mode) {
    return {true, cartridge_mapping::exhirom, header.offset + extended_start};
  }
  return as_found;
}

std::string_view mapping_name(cartridge_mapping mapping) {
  switch (mapping) {
    case cartridge_mapping::lorom: return "LoROM";
    case cartridge_mapping::hirom: return "HiROM";
    case cartridge_mapping::exlorom: return "ExLoROM";
    case cartridge_mapping::exhirom: return "ExHiROM";
  }
  return "";
}

}  // namespace cartpack
