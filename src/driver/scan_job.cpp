// scan_sprite: takes the image whole (mapped, or read into scan_buffer), warns about a
// copier header, and prints a script line per nametable call the search finds.
// scan_gba_lz77 and scan_gba_rl: a decode line per pointed-to GBA stream.
#include "driver/scan_job.h"

#include <cerrno>
#include <cstdio>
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

}  // namespace

void scan_sprite(run_state& run) {
  const char* const rom_path = run.image.rom_path;
  const image_bytes whole(run, image_limit, run.buffers.scan_buffer, true);
  std::uint64_t whole_size = 0;
  errno = 0;
  if (!whole.read() || !image_size(run, whole_size)) {
    // A partial list of calls would pass for the whole one, so none is printed.
    report_error(run, "scan_sprite: cannot read %s: %s; nothing scanned", rom_path,
                 std::strerror(!whole.read() ? whole.error() : errno != 0 ? errno : EIO));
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

  const std::span<const std::uint8_t> image = whole.bytes();
  for (std::size_t p = find_nametable_call(image, 0); p < image.size() && !whole.cut();
       p = find_nametable_call(image, p + 1)) {
    std::uint32_t offset = call_block_offset(image, p);
    if (mapped) {
      // The call's bank and address read through the map and past the copier header; one
      // that reads no ROM byte has no line a script could run.
      const pushed_address pushed = call_block_address(image, p);
      const offset_result found = to_offset(run.addresses.layout, {pushed.bank, pushed.address});
      if (found.status != address_status::rom && found.status != address_status::past_end) {
        const address_text text = format_address({pushed.bank, pushed.address});
        const std::string_view reason = address_status_reason(found.status, run.addresses.layout.mapping);
        const std::string_view name = address_map_name(run.addresses.layout.mapping);
        report_status(run, "Warning", "scan_sprite: the call at %x loads its block from %s, which reads no byte of "
                      "ROM under %.*s: %.*s; no line for it", static_cast<unsigned>(p), text.text,
                      static_cast<int>(name.size()), name.data(), static_cast<int>(reason.size()), reason.data());
        continue;
      }
      offset = static_cast<std::uint32_t>(found.offset);
    }
    print_report_line(run, "decode_nametable %s nt_%x", show_offset(run, offset).text, offset);
  }
  if (whole.cut()) report_cut(run, "scan_sprite", "the lines above are the calls found before, and the scan stopped");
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
