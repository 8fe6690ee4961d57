// The search for the GBA BIOS streams an image points to: every 4-byte-aligned offset
// where a stream of the format starts and decodes without a fault to a declared size of
// 32 to 65,536 bytes, and that at least one pointer reaches. A pointer is a little-endian
// 32-bit value at any position of the image, aligned or not, that is the offset as a ROM
// address: 08000000 + offset, or its mirrors at 0A000000 and 0C000000 (the cartridge's
// three wait-state regions, each 32 MiB).
//
// The work is two passes over the image, one decode for each aligned offset some value
// points to whose header could start such a stream, and a sort of the pointers to what
// was found: it grows with the candidates, never worse than linearly besides the sort.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "cartpack/codec.h"
#include "scan/nametable_calls.h"

namespace cartpack {

constexpr std::uint32_t gba_rom_address = 0x08000000;
constexpr std::uint32_t gba_rom_mirror_end = 0x0e000000;  // past the third region (0C000000-0DFFFFFF)
constexpr std::size_t gba_scan_smallest_size = 32;
// Pointers to found streams a scan lists at most; an image with more is refused whole.
constexpr std::size_t gba_scan_pointer_limit = std::size_t{1} << 20;

// The offset a 32-bit value names as a ROM address of any of the three regions, or
// nullopt for a value outside them.
constexpr std::optional<std::uint32_t> gba_rom_offset(std::uint32_t value) {
  if (value < gba_rom_address || value >= gba_rom_mirror_end) return std::nullopt;
  return value & 0x1ffffff;
}

struct gba_pointer {
  std::uint32_t target;    // the stream's offset
  std::uint32_t position;  // where the pointer lies
};

// The scan's tables, owned by the caller (about 10 MiB): one bit per aligned offset of a
// 32 MiB image for "some value points here" and "a stream was found here", room for a
// decode, and the pointers to what was found.
struct gba_scan_workspace {
  static constexpr std::size_t bitmap_words = image_limit / 4 / 64;
  std::array<std::uint64_t, bitmap_words> pointed;
  std::array<std::uint64_t, bitmap_words> found;
  std::array<std::uint8_t, buffer_size> plain;
  std::array<gba_pointer, gba_scan_pointer_limit> pointers;
};

struct gba_scan_result {
  bool complete;              // false: more than gba_scan_pointer_limit pointers reach found streams
  std::size_t pointer_count;  // work.pointers[0 .. pointer_count): by target, then by position
};

// Scans the first image_limit bytes of image for streams of the format whose type byte
// and decoder these are. Every found stream has at least one pointer in the list; a
// stream inside another found stream is found as well.
gba_scan_result scan_gba_streams(std::span<const std::uint8_t> image, std::uint8_t type, decoder_fn* decode,
                                 gba_scan_workspace& work);

// The declared size and stream length of the stream found at offset (it decodes again).
struct gba_found_stream {
  std::uint32_t offset;
  std::size_t declared_size;
  std::size_t stream_length;
};
gba_found_stream describe_gba_stream(std::span<const std::uint8_t> image, std::uint32_t offset, decoder_fn* decode,
                                     gba_scan_workspace& work);

}  // namespace cartpack
