// IPS writer.
//   "PATCH"
//   record       offset (3 bytes), size (2 bytes, 1..ffff), size bytes  -> written at offset
//   run record   offset (3 bytes), 00 00, count (2 bytes), value        -> value, count times
//   "EOF"
// Numbers are big-endian. An applier writes records past the end of its file by growing
// it, so a grown target is carried by records over its new bytes, all of which count as
// changed (zeros too: the file must reach its full length). IPS has no record that cuts
// a file, so a target shorter than its source is refused rather than patched wrong.
// An applier reads the offset 454f46 as "EOF" and stops: a record that would start
// there starts one byte earlier instead, carrying that byte's target value along.
//
// Choices: records start at the first changed byte; a plain record goes on over changed
// bytes and over stretches of fewer than 5 unchanged bytes that lead to another change
// (cheaper than a new 5-byte record head). A run of equal bytes gets a run record (8 bytes)
// where that is shorter than carrying it in a plain record:
//   at a record's start, a run of 9 or more (a plain record would carry them and go on),
//     or of 4 or more that stands alone, with no change in the 5 bytes after it (a plain
//     record of its own would take 5 + 4);
//   inside a plain record, from a changed byte, a run of 14 or more (its 8 bytes and the 5
//     of the record resuming after it cost less), or of 9 or more that stands alone.
// With these, every record's head is paid for by the bytes it covers or the unchanged
// ones it leaves out, and the patch is never much longer than the target: see
// ips_patch_bound.
#include "finish/ips.h"

#include <algorithm>
#include <string_view>

namespace cartpack {
namespace {

constexpr std::size_t offset_limit = std::size_t{1} << 24;  // first offset 3 bytes cannot hold
constexpr std::size_t eof_offset = 0x454f46;
constexpr std::size_t max_record = 0xffff;
constexpr std::size_t record_head = 5;
constexpr std::size_t run_record = 8;
constexpr std::size_t min_run_at_start = 9;
constexpr std::size_t min_lone_run_at_start = 4;
constexpr std::size_t min_run_inside = 14;
constexpr std::size_t min_lone_run_inside = 9;

struct writer {
  std::span<std::uint8_t> patch;
  std::size_t length;

  bool fits(std::size_t count) const { return patch.size() - length >= count; }
  void put(std::uint8_t byte) { patch[length++] = byte; }
  void put_number(std::size_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) put(static_cast<std::uint8_t>(value >> shift));
  }
  void put_text(std::string_view text) {
    for (const char c : text) put(static_cast<std::uint8_t>(c));
  }
};

bool changed(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, std::size_t i) {
  return i >= source.size() || source[i] != target[i];
}

// Equal bytes from start, at most cap of them (cap >= 1).
std::size_t run_length(std::span<const std::uint8_t> target, std::size_t start, std::size_t cap) {
  std::size_t n = 1;
  while (n < cap && target[start + n] == target[start]) ++n;
  return n;
}

// No change in the record head's worth of bytes from end on.
bool stands_alone(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, std::size_t end) {
  for (std::size_t k = end; k < target.size() && k - end < record_head; ++k) {
    if (changed(source, target, k)) return false;
  }
  return true;
}

}  // namespace

patch_result write_ips(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                       std::span<std::uint8_t> patch) {
  if (target.size() < source.size()) return {patch_status::target_shorter, 0};
  writer out{patch, 0};
  if (!out.fits(5)) return {patch_status::output_full, 0};
  out.put_text("PATCH");

  std::size_t i = 0;
  while (true) {
    while (i < target.size() && !changed(source, target, i)) ++i;
    if (i == target.size()) break;
    if (i >= offset_limit) return {patch_status::offset_too_large, out.length};
    const std::size_t first = i;
    const std::size_t start = first == eof_offset ? first - 1 : first;
    // No record reaches 1000000: a change there is refused when the search meets it.
    const std::size_t cap = std::min({max_record, target.size() - start, offset_limit - start});

    const std::size_t run = start == first ? run_length(target, start, cap) : 1;
    if (run >= min_run_at_start || (run >= min_lone_run_at_start && stands_alone(source, target, start + run))) {
      if (!out.fits(run_record)) return {patch_status::output_full, out.length};
      out.put_number(start, 3);
      out.put_number(0, 2);
      out.put_number(run, 2);
      out.put(target[start]);
      i = start + run;
      continue;
    }

    const std::size_t end_cap = start + cap;
    std::size_t end = start;
    while (end < end_cap) {
      if (changed(source, target, end)) {
        if (end > first) {
          // Scans at most 14 bytes, or the whole run just before it gets its own record.
          const std::size_t inside = run_length(target, end, end_cap - end);
          if (inside >= min_run_inside) break;
          if (inside >= min_lone_run_inside && stands_alone(source, target, end + inside)) break;
        }
        ++end;
        continue;
      }
      std::size_t gap = end;
      while (gap < end_cap && gap - end < record_head && !changed(source, target, gap)) ++gap;
      if (gap == end_cap || gap - end == record_head) break;
      end = gap;  // a short unchanged stretch, and a change right after it
    }
    const std::size_t size = end - start;
    if (!out.fits(record_head + size)) return {patch_status::output_full, out.length};
    out.put_number(start, 3);
    out.put_number(size, 2);
    std::copy_n(target.begin() + static_cast<std::ptrdiff_t>(start), size,
                patch.begin() + static_cast<std::ptrdiff_t>(out.length));
    out.length += size;
    i = end;
  }

  if (!out.fits(3)) return {patch_status::output_full, out.length};
  out.put_text("EOF");
  return {patch_status::ok, out.length};
}

}  // namespace cartpack
