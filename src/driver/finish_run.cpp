// The checksum and the patch at the end of a run; see finish_run.h.
#include "driver/finish_run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>

#include "driver/buffers.h"
#include "driver/file_io.h"
#include "driver/image.h"
#include "driver/jobs.h"
#include "driver/notice.h"
#include "finish/bps.h"
#include "finish/checksum.h"
#include "finish/header.h"
#include "finish/ips.h"

namespace cartpack {
namespace {

// Room for the larger of the two patches of the largest working copy.
constexpr std::size_t patch_buffer_size =
    std::max(ips_patch_bound(working_copy_size), bps_patch_bound(working_image_limit, working_copy_size));
std::array<std::uint8_t, patch_buffer_size> patch_buffer;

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

bool fix_checksum() {
  if (!image_changed) {
    report_status("Checksum", "the run changed nothing in %s, so its checksum was left as it was", rom_path);
    return true;
  }
  // The sum takes in the whole image as the run left it, read into the scan's buffer.
  std::uint64_t size = 0;
  errno = 0;
  if (!image_size(size)) {
    report_error("--fix-checksum: cannot read %s: %s; no checksum written", rom_path,
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  if (size > scan_buffer_size) {
    report_error("--fix-checksum: %s is larger than %x bytes, the most the checksum takes; no checksum written",
                 rom_path, hex(scan_buffer_size));
    return false;
  }
  const std::ptrdiff_t count = read_image(0, std::span(scan_buffer).first(static_cast<std::size_t>(size)));
  if (count < 0) {
    report_error("--fix-checksum: cannot read %s: %s; no checksum written", rom_path,
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  const std::span<const std::uint8_t> image = std::span(scan_buffer).first(static_cast<std::size_t>(count));

  const cartridge_header header = find_header(image);
  if (header.status != header_status::found) {
    report_error("--fix-checksum: no cartridge header found in %s (none, or more than one, at 7fc0, ffc0 or 40ffc0); "
                 "no checksum written", rom_path);
    return false;
  }
  const std::uint16_t old_checksum = read_checksum(image, header);
  const std::uint16_t checksum = compute_checksum(image, header);

  // The complement and the checksum lie side by side: one block of four bytes.
  std::array<std::uint8_t, header_length> fields;
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(header.offset), header_length, fields.begin());
  cartridge_header at_zero = header;
  at_zero.offset = 0;
  write_checksum(fields, at_zero, checksum);
  int error = 0;
  const block_status written =
      write_image(header.offset + complement_field, std::span(fields).subspan(complement_field, 4), error);
  if (written != block_status::written) {
    report_error("--fix-checksum: cannot write %s: %s; %s", rom_path, std::strerror(error != 0 ? error : EIO),
                 written == block_status::partly ? "the checksum may be only partly written"
                                                 : "the checksum is as it was");
    return false;
  }
  report_status("Checksum", "%.*s header at %x: %04x -> %04x", static_cast<int>(mapping_name(header.mapping).size()),
                mapping_name(header.mapping).data(), hex(header.offset), old_checksum, checksum);
  return true;
}

bool write_patch(const char* path, patch_kind kind) {
  const std::span<const std::uint8_t> source = std::span(original_image).first(original_length);
  std::span<const std::uint8_t> target;
  if (!working_image(target)) {
    report_error("--patch %s: the run writes past %x, further than a patch is made here; nothing written", path,
                 hex(working_copy_size));
    return false;
  }
  const patch_result result = kind == patch_kind::ips ? write_ips(source, target, patch_buffer)
                                                      : write_bps(source, target, patch_buffer);
  switch (result.status) {
    case patch_status::ok:
      break;
    case patch_status::offset_too_large:
      report_error("--patch %s: the run changed bytes at 1000000 or later, past what an IPS offset reaches; use a "
                   ".bps patch; nothing written", path);
      return false;
    default:
      report_error("--patch %s: internal error: the patch could not be made; nothing written", path);
      return false;
  }
  const char* const same_as = protected_file_named(identify_path(path));
  if (same_as != nullptr) {
    report_error("--patch %s is the same file as %s; nothing written", path, same_as);
    return false;
  }
  const std::span<const std::uint8_t> patch = std::span(patch_buffer).first(result.patch_length);
  const char* const change = image_changed ? "" : " (the run changed nothing: an empty patch)";
  if (dry_run) {
    // What the real run's temporary file and rename would meet, without making either.
    const int error = replacement_error(path);
    if (error != 0) {
      report_error("--patch: cannot write %s: %s; nothing written", path, std::strerror(error));
      return false;
    }
    report_status("Patch", "%s would hold %x bytes%s; nothing written (dry run)", path, hex(patch.size()), change);
    return true;
  }
  const int error = write_whole_file(path, patch);
  if (error != 0) {
    report_error("--patch: cannot write %s: %s; nothing written", path, std::strerror(error));
    return false;
  }
  report_status("Patch", "%s written, %x bytes%s", path, hex(patch.size()), change);
  return true;
}

}  // namespace cartpack
