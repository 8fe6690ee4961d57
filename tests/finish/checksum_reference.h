// The header checksum the plain way: put 0000 and ffff into the fields, build the
// image as emulators see it byte by byte (mirrored when its size is whole 32 KiB banks,
// as it is otherwise), add up every byte.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cartpack::test {

// A power-of-two size stays; otherwise the largest power-of-two part, then the rest,
// itself mirrored, repeated until the image is twice that part.
inline std::vector<std::uint8_t> mirror(const std::vector<std::uint8_t>& rom) {
  if (rom.empty() || std::has_single_bit(rom.size())) return rom;
  const std::size_t part = std::bit_floor(rom.size());
  std::vector<std::uint8_t> image(rom.begin(), rom.begin() + static_cast<std::ptrdiff_t>(part));
  const std::vector<std::uint8_t> rest = mirror(std::vector<std::uint8_t>(rom.begin() + static_cast<std::ptrdiff_t>(part), rom.end()));
  while (image.size() < 2 * part) image.insert(image.end(), rest.begin(), rest.end());
  return image;
}

// What emulators add up: the mirror of a size of whole 32 KiB banks, any other size as it is.
inline std::vector<std::uint8_t> as_emulators_sum(const std::vector<std::uint8_t>& rom) {
  if (rom.size() % 0x8000 != 0) return rom;
  return mirror(rom);
}

inline std::uint16_t sum_bytes(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t byte : bytes) sum += byte;
  return static_cast<std::uint16_t>(sum);
}

// header_offset is the file offset of the header, copier header included.
inline std::uint16_t reference_checksum(const std::vector<std::uint8_t>& image, std::size_t copier_size,
                                        std::size_t header_offset) {
  std::vector<std::uint8_t> rom(image.begin() + static_cast<std::ptrdiff_t>(copier_size), image.end());
  const std::size_t fields = header_offset - copier_size + 0x1c;
  rom[fields] = 0xff;
  rom[fields + 1] = 0xff;
  rom[fields + 2] = 0x00;
  rom[fields + 3] = 0x00;
  if (rom.size() % 0x8000 != 0) return sum_bytes(rom);
  return sum_bytes(mirror(rom));
}

}  // namespace cartpack::test
