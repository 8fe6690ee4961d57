// The checksum, the patch and the image's flush at the end of a run, and the stop signals
// met there; see finish_run.h.
#include "driver/finish_run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "driver/file_io.h"
#include "driver/image.h"
#include "driver/jobs.h"
#include "driver/notice.h"
#include "driver/run.h"
#include "finish/address.h"
#include "finish/bps.h"
#include "finish/checksum.h"
#include "finish/gb_header.h"
#include "finish/header.h"
#include "finish/ips.h"

namespace cartpack {
namespace {

bool ends_with(const char* name, const char* extension) {
  const std::size_t length = std::strlen(name);
  const std::size_t wanted = std::strlen(extension);
  if (length < wanted) return false;
  for (std::size_t i = 0; i < wanted; ++i) {
    char c = name[length - wanted + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

unsigned hex(std::size_t value) { return static_cast<unsigned>(value); }

// The errno of a failed step, never 0: a short write may leave errno unset.
int failure_reason() { return errno != 0 ? errno : EIO; }

// What a checksum line adds when emulators would not take the sum or the header as found:
// " (...)" with one note or two, or nothing.
void describe_checksum(std::span<const std::uint8_t> image, const cartridge_header& header, char (&notes)[320]) {
  char banks[128] = "";
  const std::size_t rom_size = image.size() - header.copier_size;
  if (!sum_is_mirrored(rom_size)) {
    std::snprintf(banks, sizeof banks, "the image is %x bytes%s, not whole 32 KiB banks: every byte summed once, as "
                  "emulators do", hex(rom_size), header.copier_size != 0 ? " after its copier header" : "");
  }
  char extended[160] = "";
  const emulator_reading reading = header_emulators_read(image, header);
  if (reading.read_elsewhere) {
    const std::string_view name = mapping_name(reading.mapping);
    std::snprintf(extended, sizeof extended, "warning: emulators read an image over 4 MiB as %.*s and compare the "
                  "checksum of the header at %x", static_cast<int>(name.size()), name.data(), hex(reading.offset));
  }
  if (banks[0] == '\0' && extended[0] == '\0') {
    notes[0] = '\0';
    return;
  }
  std::snprintf(notes, sizeof notes, " (%s%s%s)", banks, banks[0] != '\0' && extended[0] != '\0' ? "; " : "",
                extended);
}

// A Game Boy image's checksums are fixed, not a SNES header's: --map gb says so, or, with
// no --map, the boot logo at 0104 (not the header checksum, which a changed header breaks).
bool is_game_boy_image(const run_state& run, std::span<const std::uint8_t> image) {
  if (run.settings.map_given) return run.settings.mapping == address_map::gb;
  return gb_logo_present(image);
}

// A GBA image's header check: --map gba says so, or, with no --map, its header (the check
// itself need not hold) when no SNES header is found. A Game Boy image's logo is looked
// for first.
bool is_gba_image(const run_state& run, std::span<const std::uint8_t> image) {
  if (run.settings.map_given) return run.settings.mapping == address_map::gba;
  return gba_header_present(image);
}

// The last moment a stop leaves the image's checksum as it was: false after its error line.
bool stopped_before_checksum(run_state& run, finish_state& state) {
  if (stop_signal() == 0) return false;
  report_error(run, "interrupted by %s before the checksum was written; no checksum written%s",
               signal_name(stop_signal()), run.settings.patch_path != nullptr ? ", no patch written" : "");
  state.stop_reported = true;
  return true;
}

// The Game Boy header checksum (014d) and global checksum (014e-014f), written as one
// block of three bytes.
bool fix_gb_checksums(run_state& run, finish_state& state, std::span<const std::uint8_t> image) {
  const char* const rom_path = run.image.rom_path;
  if (image.size() < gb_header_end) {
    report_error(run, "--fix-checksum: %s ends before the Game Boy header's end at %x; no checksum written", rom_path,
                 hex(gb_header_end));
    return false;
  }
  const gb_checksums old_sums = read_gb_checksums(image);
  const gb_checksums sums = compute_gb_checksums(image);
  if (stopped_before_checksum(run, state)) return false;
  std::array<std::uint8_t, gb_header_end> fields;
  std::copy_n(image.begin(), gb_header_end, fields.begin());
  write_gb_checksums(fields, sums);
  int error = 0;
  const std::size_t length = gb_header_end - gb_header_checksum_field;
  const block_status written =
      write_image(run, gb_header_checksum_field, std::span(fields).subspan(gb_header_checksum_field, length), error);
  if (written != block_status::written) {
    report_error(run, "--fix-checksum: cannot write %s: %s; %s", rom_path, std::strerror(error != 0 ? error : EIO),
                 written == block_status::partly ? "the checksums may be only partly written"
                                                 : "the checksums are as they were");
    return false;
  }
  state.checksum_written = !run.image.use_working_copy;
  report_status(run, "Checksum", "Game Boy header at 100: %02x -> %02x, global checksum %04x -> %04x", old_sums.header,
                sums.header, old_sums.global, sums.global);
  return true;
}

// The GBA header's complement check at 00bd, one byte.
bool fix_gba_complement(run_state& run, finish_state& state, std::span<const std::uint8_t> image) {
  const char* const rom_path = run.image.rom_path;
  if (image.size() <= gba_complement_field) {
    report_error(run, "--fix-checksum: %s ends before the GBA header's complement check at %x; no checksum written",
                 rom_path, hex(gba_complement_field));
    return false;
  }
  const std::uint8_t old_check = image[gba_complement_field];
  const std::array<std::uint8_t, 1> check{gba_complement(image)};
  if (stopped_before_checksum(run, state)) return false;
  int error = 0;
  const block_status written = write_image(run, gba_complement_field, check, error);
  if (written != block_status::written) {
    report_error(run, "--fix-checksum: cannot write %s: %s; the checksum is as it was", rom_path,
                 std::strerror(error != 0 ? error : EIO));
    return false;
  }
  state.checksum_written = !run.image.use_working_copy;
  report_status(run, "Checksum", "GBA header at 0: complement check %02x -> %02x", old_check, check[0]);
  return true;
}

// The checksum step. False after an error line, a stop signal's too.
bool fix_checksum(run_state& run, finish_state& state) {
  const char* const rom_path = run.image.rom_path;
  if (!run.image.image_changed) {
    report_status(run, "Checksum", "the run changed nothing in %s, so its checksum was left as it was", rom_path);
    return true;
  }
  // The sum takes in the whole image as the run left it, read into the scan's buffer.
  std::uint64_t size = 0;
  errno = 0;
  if (!image_size(run, size)) {
    report_error(run, "--fix-checksum: cannot read %s: %s; no checksum written", rom_path,
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  const std::span<std::uint8_t> scan_buffer = run.buffers.scan_buffer;
  if (size > scan_buffer.size()) {
    report_error(run, "--fix-checksum: %s is larger than %x bytes, the most the checksum takes; no checksum written",
                 rom_path, hex(scan_buffer.size()));
    return false;
  }
  const std::ptrdiff_t count = read_image(run, 0, scan_buffer.first(static_cast<std::size_t>(size)));
  if (count < 0) {
    report_error(run, "--fix-checksum: cannot read %s: %s; no checksum written", rom_path,
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  const std::span<const std::uint8_t> image = scan_buffer.first(static_cast<std::size_t>(count));

  if (is_game_boy_image(run, image)) return fix_gb_checksums(run, state, image);
  if (run.settings.map_given && is_gba_image(run, image)) return fix_gba_complement(run, state, image);
  const std::size_t original_size =
      run.image.starting_size_known ? static_cast<std::size_t>(run.image.starting_size) : image.size();
  const cartridge_header header = find_header(image, original_size);
  if (header.status != header_status::found && is_gba_image(run, image)) {
    return fix_gba_complement(run, state, image);
  }
  if (header.status != header_status::found) {
    report_error(run, "--fix-checksum: no cartridge header found in %s (none, or more than one, at 7fc0, ffc0, 407fc0 or "
                 "40ffc0); no checksum written", rom_path);
    return false;
  }
  const std::uint16_t old_checksum = read_checksum(image, header);
  const std::uint16_t checksum = compute_checksum(image, header);
  char notes[320];
  describe_checksum(image, header, notes);

  // The last moment a stop leaves the image's checksum as it was.
  if (stopped_before_checksum(run, state)) return false;
  // The complement and the checksum lie side by side: one block of four bytes.
  std::array<std::uint8_t, header_length> fields;
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(header.offset), header_length, fields.begin());
  cartridge_header at_zero = header;
  at_zero.offset = 0;
  write_checksum(fields, at_zero, checksum);
  int error = 0;
  const block_status written =
      write_image(run, header.offset + complement_field, std::span(fields).subspan(complement_field, 4), error);
  if (written != block_status::written) {
    report_error(run, "--fix-checksum: cannot write %s: %s; %s", rom_path, std::strerror(error != 0 ? error : EIO),
                 written == block_status::partly ? "the checksum may be only partly written"
                                                 : "the checksum is as it was");
    return false;
  }
  state.checksum_written = !run.image.use_working_copy;
  const std::string_view name = mapping_name(header.mapping);
  report_status(run, "Checksum", "%.*s header at %x: %04x -> %04x%s", static_cast<int>(name.size()), name.data(),
                hex(header.offset), old_checksum, checksum, notes);
  return true;
}

enum class patch_write { written, failed, stopped };

// Writes patch under a temporary name beside path, flushed to the disk, and renames it over
// path, unless a stop signal comes first: then the temporary is removed and path keeps
// what it held. error is the reason when failed.
patch_write write_patch_file(const char* path, std::span<const std::uint8_t> patch, int& error) {
  error = 0;
  if (stop_signal() != 0) return patch_write::stopped;
  char temporary_name[temporary_name_size];
  errno = 0;
  const int file = create_temporary(path, temporary_name);
  if (file < 0) {
    error = failure_reason();
    return patch_write::failed;
  }
  if (!write_all(file, patch)) error = failure_reason();
  if (error == 0 && !sync_file(file)) error = failure_reason();
  if (!close_file(file) && error == 0) error = failure_reason();
  // The last moment a stop leaves the earlier file as it was: after the rename the patch is whole.
  const bool stopped = error == 0 && stop_signal() != 0;
  if (error == 0 && !stopped && !replace_file(temporary_name, path)) error = failure_reason();
  if (error != 0 || stopped) remove_file(temporary_name);
  if (error != 0) return patch_write::failed;
  return stopped ? patch_write::stopped : patch_write::written;
}

// One line wherever in the patch step the stop came: nothing of the patch is written.
void report_patch_stopped(run_state& run, const char* path, bool earlier, finish_state& state) {
  report_error(run, "interrupted by %s while writing the patch %s; no patch written%s%s%s", signal_name(stop_signal()),
               path, earlier ? ", the earlier " : "", earlier ? path : "", earlier ? " is kept" : "");
  state.stop_reported = true;
}

// The patch step. False after an error line, a stop signal's too.
bool write_patch(run_state& run, finish_state& state) {
  const char* const path = run.settings.patch_path;
  const bool earlier = identify_path(path).known;
  // The patch of a large image takes seconds to make: a stop that came first saves them.
  if (stop_signal() != 0) {
    report_patch_stopped(run, path, earlier, state);
    return false;
  }
  const std::span<const std::uint8_t> source = original_image(run);
  std::span<const std::uint8_t> target;
  if (!working_image(run, target)) {
    report_error(run, "--patch %s: the run writes past %x, further than a patch is made here; nothing written", path,
                 hex(working_copy_size));
    return false;
  }
  const std::span<std::uint8_t> patch_buffer = run.buffers.patch_buffer;
  const patch_result result = run.settings.patch == patch_kind::ips
                                  ? write_ips(source, target, patch_buffer)
                                  : write_bps(source, target, patch_buffer, run.buffers.patch_tables);
  switch (result.status) {
    case patch_status::ok:
      break;
    case patch_status::offset_too_large:
      report_error(run, "--patch %s: the run changed bytes at 1000000 or later, past what an IPS offset reaches; use a "
                   ".bps patch; nothing written", path);
      return false;
    default:
      report_error(run, "--patch %s: internal error: the patch could not be made; nothing written", path);
      return false;
  }
  char named[protected_name_size];
  const char* const same_as = protected_file_named(run, identify_path(path), named);
  if (same_as != nullptr) {
    report_error(run, "--patch %s is the same file as %s; nothing written", path, same_as);
    return false;
  }
  const std::span<const std::uint8_t> patch = patch_buffer.first(result.patch_length);
  const char* const change = run.image.image_changed ? "" : " (the run changed nothing: an empty patch)";
  if (run.settings.dry_run) {
    // What the real run's temporary file and rename would meet, without making either.
    const int error = replacement_error(path);
    if (error != 0) {
      report_error(run, "--patch: cannot write %s: %s; nothing written", path, std::strerror(error));
      return false;
    }
    report_status(run, "Patch", "%s would hold %x bytes%s; nothing written (dry run)", path, hex(patch.size()), change);
    return true;
  }
  int error = 0;
  switch (write_patch_file(path, patch, error)) {
    case patch_write::written:
      break;
    case patch_write::failed:
      report_error(run, "--patch: cannot write %s: %s; nothing written", path, std::strerror(error));
      return false;
    case patch_write::stopped:
      report_patch_stopped(run, path, earlier, state);
      return false;
  }
  state.patch_written = true;
  report_status(run, "Patch", "%s written, %x bytes%s", path, hex(patch.size()), change);
  return true;
}

}  // namespace

bool patch_kind_of(const char* name, patch_kind& kind) {
  if (ends_with(name, ".ips")) {
    kind = patch_kind::ips;
    return true;
  }
  if (ends_with(name, ".bps")) {
    kind = patch_kind::bps;
    return true;
  }
  return false;
}

void record_starting_size(run_state& run) {
  run.image.starting_size_known = image_size(run, run.image.starting_size);
}

bool finish_script(run_state& run, finish_state& state) {
  const run_settings& settings = run.settings;
  if (settings.fix_checksum && !fix_checksum(run, state)) {
    // A stop there leaves the patch unmade too; an error does not.
    if (state.stop_reported) return false;
    if (settings.patch_path != nullptr) write_patch(run, state);
    return false;
  }
  return settings.patch_path == nullptr || write_patch(run, state);
}

bool flush_image(run_state& run, finish_state& state) {
  if (!run.image.image_changed || run.image.use_working_copy) return true;
  errno = 0;
  if (!sync_file(run.image.rom_file)) {
    report_error(run, "cannot flush %s to the disk: %s; the blocks written may not all be on it", run.image.rom_path,
                 std::strerror(failure_reason()));
    return false;
  }
  state.image_flushed = true;
  return true;
}

bool report_late_stop(run_state& run, const finish_state& state) {
  if (stop_signal() == 0 || state.stop_reported) return true;
  const char* const patch_path = state.patch_written ? run.settings.patch_path : "";
  report_error(run, "interrupted by %s as the run ended, too late to stop anything: every command ran%s%s%s%s%s",
               signal_name(stop_signal()), state.checksum_written ? ", the checksum was written" : "",
               state.patch_written ? ", the patch " : "", patch_path, state.patch_written ? " was written" : "",
               state.image_flushed ? ", the image is flushed to the disk" : "");
  return false;
}

}  // namespace cartpack
