// scan_sprite: the call search over scan_buffer and its script lines.
#include "scan/scan_sprite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/buffers.h"
#include "driver/image.h"
#include "driver/notice.h"

namespace cartpack {
namespace {

constexpr std::uint8_t pea_opcode = 0xf4;
constexpr std::uint8_t jsl_opcode = 0x22;
constexpr std::size_t jsl_at = 9;  // the JSL's place in the pattern
constexpr std::uint8_t first_bank = 0xc0;

// A copier puts 512 bytes in front of an image whose size is a multiple of 32 KiB.
constexpr std::size_t copier_header_size = 512;
constexpr std::size_t image_size_unit = 32768;

bool is_call_at(const std::uint8_t* bytes) {
  return bytes[jsl_at + 1] == 0x49 && bytes[jsl_at + 2] == 0x0d && bytes[jsl_at + 3] == 0xc0 &&
         bytes[0] == pea_opcode && bytes[3] == pea_opcode && bytes[6] == pea_opcode;
}

}  // namespace

std::size_t find_nametable_call(std::span<const std::uint8_t> image, std::size_t from) {
  if (image.size() < call_pattern_length) return image.size();
  const std::size_t last = image.size() - call_pattern_length;  // the last position a whole call fits
  const std::uint8_t* const bytes = image.data();
  // The fixed tail 22 49 0d c0 (JSL $C00D49) is looked for 64 positions at a time: the
  // compiler turns that test into a few vector compares per chunk, so the pass runs at
  // memory speed whatever the image holds (memchr for the opcode alone crawls through
  // data dense with 22s). Only the positions of a chunk where the tail stands are
  // tested in full, one by one, so no call is stepped over.
  constexpr std::size_t chunk = 64;
  std::size_t p = from;
  while (p <= last && last - p + 1 >= chunk) {
    const std::uint8_t* const tail = bytes + p + jsl_at;
    std::uint8_t has_tail[chunk];
    std::uint8_t any = 0;
    for (std::size_t j = 0; j < chunk; ++j) {
      has_tail[j] = static_cast<std::uint8_t>((tail[j] == jsl_opcode) & (tail[j + 1] == 0x49) &
                                              (tail[j + 2] == 0x0d) & (tail[j + 3] == 0xc0));
      any |= has_tail[j];
    }
    for (std::size_t j = 0; any != 0 && j < chunk; ++j) {
      const void* const hit = std::memchr(has_tail + j, 1, chunk - j);
      if (hit == nullptr) break;
      j = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - has_tail);
      if (is_call_at(bytes + p + j)) return p + j;
    }
    p += chunk;
  }
  for (; p <= last; ++p) {
    if (bytes[p + jsl_at] == jsl_opcode && is_call_at(bytes + p)) return p;
  }
  return image.size();
}

std::uint32_t call_block_offset(std::span<const std::uint8_t> image, std::size_t position) {
  const std::uint32_t bank = image[position + 1];
  const std::uint32_t address = static_cast<std::uint32_t>(image[position + 4] | image[position + 5] << 8);
  // Unsigned arithmetic wraps as 32-bit two's complement: bank $BF is ffff0000 and up.
  return (bank - first_bank) * 0x10000u + address;
}

void scan_sprite() {
  errno = 0;
  std::uint64_t whole_size = 0;
  const std::ptrdiff_t read_count = image_size(whole_size) ? read_image(0, scan_buffer) : -1;
  if (read_count < 0) {
    // A partial list of calls would pass for the whole one, so none is printed.
    report_error("scan_sprite: cannot read %s: %s; nothing scanned", rom_path,
                 std::strerror(errno != 0 ? errno : EIO));
    problem_flag = 1;
    return;
  }
  const auto length = static_cast<std::size_t>(read_count);

  if (whole_size % image_size_unit == copier_header_size) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "scan_sprite: %s is a multiple of 32 KiB plus 512 bytes, as an image behind a copier header is; "
                  "the offsets printed count from the start of the file as if it had no header, so if it has one "
                  "they are 0x200 too low for this file (strip the header, or add 0x200 to each)",
                  rom_path);
    show_notice("Warning", text);
  }

  const std::span<const std::uint8_t> image = std::span(scan_buffer).first(length);
  for (std::size_t p = find_nametable_call(image, 0); p < image.size(); p = find_nametable_call(image, p + 1)) {
    const std::uint32_t offset = call_block_offset(image, p);
    print_report_line("decode_nametable %x nt_%x", offset, offset);
  }
}

}  // namespace cartpack
