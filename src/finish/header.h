// Finding a cartridge's internal header: the 64 bytes from the title to the CPU
// vectors that a SNES image carries at a place its memory mapping decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace cartpack {

enum class cartridge_mapping { lorom, hirom, exhirom };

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

// The candidates are LoROM at 7fc0, HiROM at ffc0 and ExHiROM at 40ffc0, each 200 further
// in when the image's size is a multiple of 1 KiB plus 512 (a copier header in front).
// A candidate counts when all of these hold: its map-mode byte names its own mapping,
// its reset vector is 8000 or above (it points into ROM), and its 21-byte title is
// printable. Exactly one counting candidate is found; none, or more than one, is
// not_found. Reads only image; never writes.
cartridge_header find_header(std::span<const std::uint8_t> image);

// "LoROM", "HiROM", "ExHiROM".
std::string_view mapping_name(cartridge_mapping mapping);

}  // namespace cartpack
