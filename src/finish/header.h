// Finding a cartridge's internal header: the 64 bytes from the title to the CPU
// vectors that a SNES image carries at a place its memory mapping decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace cartpack {

enum class cartridge_mapping { lorom, hirom, exlorom, exhirom };

enum class header_status {
  found,
  not_found,  // no candidate counts, or two count equally: nothing is to be written
};

// Where the header lies. offset is a file offset (the copier header included) of the
// header's first byte, the title's; copier_size is 512 when the image starts with a
// copier header, else 0. mapping and the offsets mean something only when found.
struct cartridge_header {
  header_status status;
  cartridge_mapping mapping;
  std::size_t copier_size;
  std::size_t offset;
};

// Fields, from the header's first byte.
constexpr std::size_t title_field = 0x00;
constexpr std::size_t title_length = 21;
constexpr std::size_t map_mode_field = 0x15;
constexpr std::size_t complement_field = 0x1c;  // 2 bytes, low byte first
constexpr std::size_t checksum_field = 0x1e;    // 2 bytes, low byte first
constexpr std::size_t reset_vector_field = 0x3c;
constexpr std::size_t header_length = 0x40;
constexpr std::size_t copier_header_size = 512;

// The candidates are LoROM at 7fc0, HiROM at ffc0, ExLoROM at 407fc0 and ExHiROM at
// 40ffc0, each 200 further in when the image has a copier header in front. That is told
// from original_size, the image's size before anything grew it: a multiple of 1 KiB plus
// 512 (a block written past the end moves no header). A candidate counts when all of these
// hold: its map-mode byte names its own mapping, its reset vector is 8000 or above (it
// points into ROM), and its 21-byte title is printable. Exactly one counting candidate is
// found; none, or more than one, is not_found. Reads only image; never writes.
cartridge_header find_header(std::span<const std::uint8_t> image, std::size_t original_size);
// The same for an image at its original size.
cartridge_header find_header(std::span<const std::uint8_t> image);
// The same search behind a copier header of copier_size bytes (0 or copier_header_size)
// that the caller has decided on, whatever the image's size says.
cartridge_header find_header_behind(std::span<const std::uint8_t> image, std::size_t copier_size);

// Where emulators take the header from when it is not the header found. An image of more
// than 4 MiB (after its copier header) is read as the extended layout: a LoROM header at
// 7fc0 is then looked for at 407fc0 (ExLoROM), a HiROM one at ffc0 at 40ffc0 (ExHiROM),
// and the checksum compared is the one there. The chips that map more than 4 MiB their own
// way (S-DD1, SA-1, SPC7110) are read where they are. read_elsewhere is false when the
// header found is the one read; offset is a file offset, as in cartridge_header.
struct emulator_reading {
  bool read_elsewhere;
  cartridge_mapping mapping;
  std::size_t offset;
};
emulator_reading header_emulators_read(std::span<const std::uint8_t> image, const cartridge_header& header);

// "LoROM", "HiROM", "ExLoROM", "ExHiROM".
std::string_view mapping_name(cartridge_mapping mapping);

}  // namespace cartpack
