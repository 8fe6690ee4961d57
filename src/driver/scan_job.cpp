// scan_sprite: reads the image into scan_buffer, warns about a copier header, and prints
// a script line per nametable call the search finds.
#include "driver/scan_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "driver/buffers.h"
#include "driver/notice.h"
#include "scan/nametable_calls.h"

namespace cartpack {
namespace {

// A copier puts 512 bytes in front of an image whose size is a multiple of 32 KiB.
constexpr std::size_t copier_header_size = 512;
constexpr std::size_t image_size_unit = 32768;

// The size of the whole image, which may be longer than the part read.
std::size_t image_file_size(std::size_t read_length) {
  if (read_length < scan_buffer_size) return read_length;
  if (std::fseek(rom_file, 0, SEEK_END) != 0) return read_length;
  const long end = std::ftell(rom_file);
  return end > 0 ? static_cast<std::size_t>(end) : read_length;
}

}  // namespace

void scan_sprite() {
  errno = 0;
  std::size_t length = 0;
  bool failed = std::fseek(rom_file, 0, SEEK_SET) != 0;
  if (!failed) {
    length = std::fread(scan_buffer.data(), 1, scan_buffer_size, rom_file);
    failed = std::ferror(rom_file) != 0;
  }
  if (failed) {
    // A partial list of calls would pass for the whole one, so none is printed.
    report_error("scan_sprite: cannot read %s: %s; nothing scanned", rom_path,
                 std::strerror(errno != 0 ? errno : EIO));
    std::clearerr(rom_file);
    problem_flag = 1;
    return;
  }

  if (image_file_size(length) % image_size_unit == copier_header_size) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "scan_sprite: %s is a multiple of 32 KiB plus 512 bytes, as an image behind a copier header is; "
                  "the offsets printed count from the start of the file as if it had no header, so if it has one "
                  "they are 0x200 too low for this file (strip the header, or add 0x200 to each)",
                  rom_path);
    show_notice("Warning", text);
  }

  const std::span<const std::uint8_t> image = std::span(scan_buffer).first(length);
  std::FILE* const out = report_stream();
  for (std::size_t p = find_nametable_call(image, 0); p < image.size(); p = find_nametable_call(image, p + 1)) {
    const std::uint32_t offset = call_block_offset(image, p);
    std::fprintf(out, "decode_nametable %x nt_%x\n", offset, offset);
  }
}

}  // namespace cartpack
