// The Game Boy cartridge header at 0100-014f: the boot logo the console checks before it
// runs a cartridge, the header checksum it also checks, and the global checksum it ignores.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cartpack {

constexpr std::size_t gb_logo_field = 0x104;
constexpr std::size_t gb_checked_start = 0x134;  // title to mask ROM version: what 014d covers
constexpr std::size_t gb_header_checksum_field = 0x14d;
constexpr std::size_t gb_global_checksum_field = 0x14e;  // 2 bytes, high byte first
constexpr std::size_t gb_header_end = 0x150;

// The 48 bytes the boot ROM compares at 0104: the "Nintendo" bitmap, one nibble per
// four-pixel row of a 4x4 tile, two tiles a byte pair.
constexpr std::array<std::uint8_t, 48> gb_boot_logo{
    0xce, 0xed, 0x66, 0x66, 0xcc, 0x0d, 0x00, 0x0b, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0c, 0x00, 0x0d,
    0x00, 0x08, 0x11, 0x1f, 0x88, 0x89, 0x00, 0x0e, 0xdc, 0xcc, 0x6e, 0xe6, 0xdd, 0xdd, 0xd9, 0x99,
    0xbb, 0xbb, 0x67, 0x63, 0x6e, 0x0e, 0xec, 0xcc, 0xdd, 0xdc, 0x99, 0x9f, 0xbb, 0xb9, 0x33, 0x3e,
};

// True when image reaches 0150 and holds the boot logo at 0104.
bool gb_logo_present(std::span<const std::uint8_t> image);

// True when the logo is present and 014d holds the header checksum of 0134-014c: what
// the console itself checks, so a Game Boy image is told from it. Reads only image.
bool gb_header_holds(std::span<const std::uint8_t> image);

struct gb_checksums {
  std::uint8_t header;   // for 014d
  std::uint16_t global;  // for 014e-014f
};

// The checksums image should hold; image must reach 0150. header is 0 minus each byte of
// 0134-014c minus one for each, kept to 8 bits; global is the 16-bit sum of every byte but
// 014e and 014f, with 014d counted as the header checksum computed here (the two are
// written together). Reads only image.
gb_checksums compute_gb_checksums(std::span<const std::uint8_t> image);

// The checksums as image holds them now.
gb_checksums read_gb_checksums(std::span<const std::uint8_t> image);

// Writes the three checksum bytes, the global one high byte first; writes nothing else.
void write_gb_checksums(std::span<std::uint8_t> image, gb_checksums checksums);

}  // namespace cartpack
