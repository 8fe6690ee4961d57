// scan_sprite: takes the image whole (the working copy, or the file mapped) or reads it a
// part at a time, warns about a copier header, and prints a script line per nametable
// call the search finds.
// scan_gba_lz77 and scan_gba_rl: a decode line per pointed-to GBA stream.
#include "driver/scan_job.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <span>

#include "driver/addresses.h"
#include "driver/image.h"
#include "driver/notice.h"
#include "driver/run.h"
#include "cartpack/gba.h"
#include "codecs/codec_words.h"
#include "scan/gba_streams.h"
#include "scan/nametable_calls.h"

namespace cartpack {
namespace {

// A file cut shorter while mapped is no longer the image the lines were to list.
void report_cut(run_state& run, std::string_view command, const char* what) {
  report_error(run, "%.*s: %s became shorter while it was scanned; %s", static_cast<int>(command.size()),
               command.data(), run.image.rom_path, what);
  run.report.job_failed = true;
}

// Where the image is neither in memory nor mapped, the nametable search runs over it a
// part at a time, so that a scan of any image reads it as a plain copy would and touches
// only this much of scan_buffer. Each read lands at an aligned place, at an offset of the
// image that is a multiple of sprite_window; the last bytes of the read before are kept
// just in front of it, where a call may start that the read before could not hold whole.
constexpr std::size_t sprite_window = 131072;
constexpr std::size_t sprite_window_overlap = call_pattern_length - 1;
static_assert(sprite_window + sprite_window_overlap + 64 <= image_limit && image_limit % sprite_window == 0);

// The line for the call at position p of window, at offset at of the image.
void print_call_line(run_state& run, std::span<const std::uint8_t> window, std::size_t p, std::uint64_t at,
                     bool mapped) {
  std::uint32_t offset = call_block_offset(window, p);
  if (mapped) {
    // The call's bank and address read through the map and past the copier header; one
    // that reads no ROM byte has no line a script could run.
    const pushed_address pushed = call_block_address(window, p);
    const offset_result found = to_offset(run.addresses.layout, {pushed.bank, pushed.address});
    if (found.status != address_status::rom && found.status != address_status::past_end) {
      const address_text text = format_address({pushed.bank, pushed.address});
      const std::string_view reason = address_status_reason(found.status, run.addresses.layout.mapping);
      const std::string_view name = address_map_name(run.addresses.layout.mapping);
      report_status(run, "Warning", "scan_sprite: the call at %x loads its block from %s, which reads no byte of "
                    "ROM under %.*s: %.*s; no line for it", static_cast<unsigned>(at), text.text,
                    static_cast<int>(name.size()), name.data(), static_cast<int>(reason.size()), reason.data());
      return;
    }
    offset = static_cast<std::uint32_t>(found.offset);
  }
  print_report_line(run, "decode_nametable %s nt_%x", show_offset(run, offset).text, offset);
}

}  // namespace

void scan_sprite(run_state& run) {
  const char* const rom_path = run.image.rom_path;
  const std::span<std::uint8_t> scan_buffer = run.buffers.scan_buffer;
  const auto address = reinterpret_cast<std::uintptr_t>(scan_buffer.data());
  const std::size_t lead = ((address + sprite_window_overlap + 63) & ~std::uintptr_t{63}) - address;
  const std::span<std::uint8_t> landing = scan_buffer.subspan(lead, sprite_window);
  // The image whole where the working copy holds it or the file is mapped; else its
  // first part read.
  const image_bytes whole(run, image_limit, {}, true);
  errno = 0;
  std::uint64_t whole_size = 0;
  std::size_t wanted = landing.size();
  std::ptrdiff_t read_count = 0;
  int reason = whole.error();
  if (reason == 0 && !image_size(run, whole_size)) reason = errno != 0 ? errno : EIO;
  if (reason == 0 && !whole.held()) {
    errno = 0;
    read_count = read_image(run, 0, landing);
    if (read_count < 0) reason = errno != 0 ? errno : EIO;
  }
  if (reason != 0) {
    // A partial list of calls would pass for the whole one, so none is printed.
    report_error(run, "scan_sprite: cannot read %s: %s; nothing scanned", rom_path, std::strerror(reason));
    run.report.job_failed = true;
    return;
  }

  const bool mapped = scan_uses_map(run);
  if (mapped && !run.addresses.known) {
    char why[512];
    describe_unknown_map(run, why);
    report_error(run, "scan_sprite: the image's map is not known: %s; name it with --map %.*s; nothing scanned", why,
                 static_cast<int>(bank_map_words.size()), bank_map_words.data());
    run.report.job_failed = true;
    return;
  }
  if (mapped) {
    say_address_notes(run);
  } else if (looks_copier_headered(whole_size)) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "scan_sprite: %s is a multiple of 32 KiB plus 512 bytes, as an image behind a copier header is; "
                  "the offsets printed count from the start of the file as if it had no header, so if it has one "
                  "they are 0x200 too low for this file (strip the header, or add 0x200 to each)",
                  rom_path);
    show_notice(run, "Warning", text);
  }

  if (whole.held()) {
    const std::span<const std::uint8_t> image = whole.bytes();
    for (std::size_t p = find_nametable_call(image, 0); p < image.size() && !whole.cut();
         p = find_nametable_call(image, p + 1)) {
      print_call_line(run, image, p, p, mapped);
    }
    if (whole.cut()) report_cut(run, "scan_sprite", "the lines above are the calls found before, and the scan stopped");
    return;
  }
  // offset: the image offset of landing's first byte; kept: the bytes of the read before
  // that stand in front of it. The search stops at image_limit bytes, as the image would
  // in one buffer of that size.
  std::uint64_t offset = 0;
  std::size_t kept = 0;
  for (;;) {
    const auto count = static_cast<std::size_t>(read_count);
    const std::span<const std::uint8_t> image = scan_buffer.subspan(lead - kept, kept + count);
    for (std::size_t p = find_nametable_call(image, 0); p < image.size(); p = find_nametable_call(image, p + 1)) {
      print_call_line(run, image, p, offset - kept + p, mapped);
    }
    if (count < wanted || offset + count == image_limit) return;
    kept = sprite_window_overlap;
    std::copy_n(landing.begin() + static_cast<std::ptrdiff_t>(count - kept), kept,
                scan_buffer.begin() + static_cast<std::ptrdiff_t>(lead - kept));
    offset += count;
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(landing.size(), image_limit - offset));
    errno = 0;
    read_count = read_image(run, offset, landing.first(wanted));
    if (read_count < 0) {
      report_error(run, "scan_sprite: cannot read %s past %x: %s; the lines above are the calls found before it",
                   rom_path, static_cast<unsigned>(offset), std::strerror(errno != 0 ? errno : EIO));
      run.report.job_failed = true;
      return;
    }
  }
}

void scan_gba(run_state& run, const codec_format& format) {
  const std::string_view name = format.name;
  const image_bytes whole(run, image_limit, run.buffers.scan_buffer, true);
  if (!whole.read()) {
    report_error(run, "scan_%.*s: cannot read %s: %s; nothing scanned", static_cast<int>(name.size()), name.data(),
                 run.image.rom_path, std::strerror(whole.error()));
    run.report.job_failed = true;
    return;
  }
  const bool rl = name == "gba_rl";
  gba_scan_workspace& work = run.buffers.gba_scan;
  const gba_scan_result result = scan_gba_streams(whole.bytes(), rl ? gba_rl_type : gba_lz77_type, format.decode, work);
  if (whole.cut()) {
    char command[32];
    std::snprintf(command, sizeof command, "scan_%.*s", static_cast<int>(name.size()), name.data());
    report_cut(run, command, "nothing listed");
    return;
  }
  if (!result.complete) {
    // A partial list would pass for the whole one, so none is printed.
    report_error(run, "scan_%.*s: more than %x pointers reach the streams found; nothing listed",
                 static_cast<int>(name.size()), name.data(), static_cast<unsigned>(gba_scan_pointer_limit));
    run.report.job_failed = true;
    return;
  }
  const command_word decode_word = make_command_word(command_verb::decode, format);
  const std::string_view command = decode_word.view();
  const char* const file_prefix = rl ? "rl" : "lz77";
  char line[4096];
  for (std::size_t first = 0; first < result.pointer_count;) {
    const std::uint32_t offset = work.pointers[first].target;
    std::size_t end = first;
    while (end < result.pointer_count && work.pointers[end].target == offset) ++end;
    const std::size_t count = end - first;
    int length = std::snprintf(line, sizeof line, "%.*s %x %s_%x.bin  # %u pointer%s:", static_cast<int>(command.size()),
                               command.data(), offset, file_prefix, offset, static_cast<unsigned>(count),
                               count == 1 ? "" : "s");
    for (std::size_t i = first; i < end; ++i) {
      // Room for one more offset and for the " ..." that would follow it.
      if (static_cast<std::size_t>(length) + 14 > sizeof line) {
        length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), " ...");
        break;
      }
      length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), " %x",
                              work.pointers[i].position);
    }
    print_report_line(run, "%s", line);
    first = end;
  }
}

}  // namespace cartpack
