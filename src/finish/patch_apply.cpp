// IPS and BPS appliers; the layouts are in ips.cpp and bps.cpp, where they are written.
#include "finish/patch_apply.h"

#include <algorithm>
#include <cstring>

#include "finish/bps.h"

namespace cartpack {
namespace {

constexpr std::size_t ips_head = 5;  // "PATCH"
constexpr std::size_t bps_head = 4;  // "BPS1"
constexpr std::size_t bps_footer = 12;

apply_result fault(apply_status status, std::size_t at) { return {status, 0, at, 0, 0}; }

bool starts_with(std::span<const std::uint8_t> patch, const char* magic, std::size_t length) {
  return patch.size() >= length && std::memcmp(patch.data(), magic, length) == 0;
}

// A big-endian number of count bytes at at; false when the patch ends first.
bool read_big_endian(std::span<const std::uint8_t> patch, std::size_t& at, std::size_t count, std::size_t& value) {
  if (patch.size() - at < count) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value << 8 | patch[at++];
  return true;
}

// Walks the IPS records; with write it also writes them into target. The result's
// target_length is the target's size; reach is the room the records need.
apply_result walk_ips(std::span<const std::uint8_t> patch, std::size_t source_size, std::span<std::uint8_t> target,
                      bool write, std::size_t& reach) {
  reach = source_size;
  if (!starts_with(patch, "PATCH", ips_head)) return fault(apply_status::not_a_patch, 0);
  std::size_t at = ips_head;
  std::size_t size = source_size;
  for (;;) {
    const std::size_t record = at;
    if (patch.size() - at >= 3 && std::memcmp(patch.data() + at, "EOF", 3) == 0) {
      at += 3;
      std::size_t cut = 0;
      // A three-byte size after the end cuts the file to it (one past its end makes it
      // longer, with zero bytes, as a file set to that size would be).
      if (patch.size() - at == 3 && read_big_endian(patch, at, 3, cut)) {
        reach = std::max(reach, cut);
        if (write && cut > size) {
          if (cut > target.size()) return {apply_status::target_too_large, cut, record, 0, 0};
          std::fill(target.begin() + static_cast<std::ptrdiff_t>(size), target.begin() + static_cast<std::ptrdiff_t>(cut),
                    std::uint8_t{0});
        }
        size = cut;
      }
      if (at != patch.size()) return fault(apply_status::truncated, at);
      return {apply_status::ok, size, at, 0, 0};
    }
    std::size_t offset = 0;
    std::size_t length = 0;
    if (!read_big_endian(patch, at, 3, offset) || !read_big_endian(patch, at, 2, length)) {
      return fault(apply_status::truncated, record);
    }
    std::size_t run = 0;
    std::size_t value = 0;
    if (length == 0 && (!read_big_endian(patch, at, 2, run) || !read_big_endian(patch, at, 1, value))) {
      return fault(apply_status::truncated, record);
    }
    if (length != 0 && patch.size() - at < length) return fault(apply_status::truncated, record);
    const std::size_t count = length != 0 ? length : run;
    const std::size_t end = offset + count;
    if (write) {
      if (end > target.size()) return {apply_status::target_too_large, end, record, 0, 0};
      // A gap between the old end and a record reads as zero bytes.
      if (offset > size) std::fill(target.begin() + static_cast<std::ptrdiff_t>(size),
                                   target.begin() + static_cast<std::ptrdiff_t>(offset), std::uint8_t{0});
      if (length != 0) {
        std::copy_n(patch.begin() + static_cast<std::ptrdiff_t>(at), length,
                    target.begin() + static_cast<std::ptrdiff_t>(offset));
      } else {
        std::fill_n(target.begin() + static_cast<std::ptrdiff_t>(offset), run, static_cast<std::uint8_t>(value));
      }
    }
    at += length;
    size = std::max(size, end);
    reach = std::max(reach, end);
  }
}

// A BPS number at at (7 bits a byte, the top bit ends it, each later byte worth one
// more step); false when the patch body ends first or it passes 2^64.
bool read_number(std::span<const std::uint8_t> body, std::size_t& at, std::uint64_t& value) {
  value = 0;
  std::uint64_t step = 1;
  for (int bytes = 0; bytes < 10; ++bytes) {
    if (at >= body.size()) return false;
    const std::uint8_t byte = body[at++];
    value += (byte & 0x7f) * step;
    if ((byte & 0x80) != 0) return true;
    step <<= 7;
    value += step;
  }
  return false;
}

std::uint32_t crc_at(std::span<const std::uint8_t> patch, std::size_t at) {
  return static_cast<std::uint32_t>(patch[at]) | static_cast<std::uint32_t>(patch[at + 1]) << 8 |
         static_cast<std::uint32_t>(patch[at + 2]) << 16 | static_cast<std::uint32_t>(patch[at + 3]) << 24;
}

struct bps_head_fields {
  std::uint64_t source_size;
  std::uint64_t target_size;
  std::size_t actions;  // where the first action starts
};

apply_result read_bps_head(std::span<const std::uint8_t> patch, bps_head_fields& head) {
  if (!starts_with(patch, "BPS1", bps_head)) return fault(apply_status::not_a_patch, 0);
  if (patch.size() < bps_head + bps_footer) return fault(apply_status::truncated, patch.size());
  // Nothing of a patch whose own CRC32 does not hold is trusted, its sizes least of all.
  const std::uint32_t patch_crc = crc32(patch.first(patch.size() - 4));
  if (patch_crc != crc_at(patch, patch.size() - 4)) {
    return {apply_status::damaged, 0, patch.size() - 4, crc_at(patch, patch.size() - 4), patch_crc};
  }
  const std::span<const std::uint8_t> body = patch.first(patch.size() - bps_footer);
  std::size_t at = bps_head;
  std::uint64_t metadata = 0;
  if (!read_number(body, at, head.source_size) || !read_number(body, at, head.target_size) ||
      !read_number(body, at, metadata) || body.size() - at < metadata) {
    return fault(apply_status::truncated, at);
  }
  head.actions = at + static_cast<std::size_t>(metadata);
  return {apply_status::ok, static_cast<std::size_t>(head.target_size), at, 0, 0};
}


}  // namespace

apply_result patch_target_size(std::span<const std::uint8_t> patch, std::size_t source_size) {
  if (starts_with(patch, "BPS1", bps_head)) {
    bps_head_fields head{};
    return read_bps_head(patch, head);
  }
  std::size_t reach = 0;
  apply_result sized = walk_ips(patch, source_size, {}, false, reach);
  if (sized.status == apply_status::ok) sized.target_length = reach;
  return sized;
}

apply_result apply_ips(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
                       std::span<std::uint8_t> target) {
  // The size first: a patch that is no IPS patch, or is cut short, writes nothing.
  std::size_t room = 0;
  const apply_result sized = walk_ips(patch, source.size(), {}, false, room);
  if (sized.status != apply_status::ok) return sized;
  if (room > target.size()) return {apply_status::target_too_large, room, 0, 0, 0};
  std::ranges::copy(source, target.begin());
  const apply_result written = walk_ips(patch, source.size(), target.first(room), true, room);
  if (written.status != apply_status::ok) return written;
  return {apply_status::ok, sized.target_length, patch.size(), 0, 0};
}

apply_result apply_bps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch,
                       std::span<std::uint8_t> target) {
  bps_head_fields head{};
  const apply_result sized = read_bps_head(patch, head);
  if (sized.status != apply_status::ok) return sized;
  // A patch for another file is found out before a byte is made.
  const std::size_t footer = patch.size() - bps_footer;
  const std::uint32_t source_crc = crc32(source);
  if (head.source_size != source.size() || source_crc != crc_at(patch, footer)) {
    return {apply_status::wrong_source, 0, footer, crc_at(patch, footer), source_crc};
  }
  if (head.target_size > target.size()) {
    return {apply_status::target_too_large, static_cast<std::size_t>(head.target_size), 0, 0, 0};
  }
  const auto target_size = static_cast<std::size_t>(head.target_size);
  const std::span<const std::uint8_t> body = patch.first(footer);
  std::size_t at = head.actions;
  std::size_t out = 0;
  std::uint64_t source_cursor = 0;
  std::uint64_t target_cursor = 0;
  while (at < body.size()) {
    const std::size_t action = at;
    std::uint64_t word = 0;
    if (!read_number(body, at, word)) return fault(apply_status::truncated, action);
    const std::uint64_t length = (word >> 2) + 1;
    if (length > target_size - out) return fault(apply_status::bad_reference, action);
    const auto count = static_cast<std::size_t>(length);
    switch (word & 3) {
      case 0:  // source read: the source's bytes at the same place
        if (out + count > source.size()) return fault(apply_status::bad_reference, action);
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(out), count,
                    target.begin() + static_cast<std::ptrdiff_t>(out));
        break;
      case 1:  // target read: the bytes follow
        if (body.size() - at < count) return fault(apply_status::truncated, action);
        std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(at), count,
                    target.begin() + static_cast<std::ptrdiff_t>(out));
        at += count;
        break;
      default: {  // copies: a relative move of their cursor, then length bytes from it
        std::uint64_t move = 0;
        if (!read_number(body, at, move)) return fault(apply_status::truncated, action);
        const bool from_source = (word & 3) == 2;
        std::uint64_t& cursor = from_source ? source_cursor : target_cursor;
        const std::uint64_t distance = move >> 1;
        if ((move & 1) != 0 ? distance > cursor : distance > UINT64_MAX - cursor) {
          return fault(apply_status::bad_reference, action);
        }
        cursor = (move & 1) != 0 ? cursor - distance : cursor + distance;
        // A target copy may overlap what it writes, but never reads what is not yet there.
        const std::uint64_t limit = from_source ? source.size() : out;
        if (cursor >= limit || (from_source && count > limit - cursor)) {
          return fault(apply_status::bad_reference, action);
        }
        for (std::size_t i = 0; i < count; ++i) {
          target[out + i] = from_source ? source[static_cast<std::size_t>(cursor) + i]
                                        : target[static_cast<std::size_t>(cursor) + i];
        }
        cursor += count;
        break;
      }
    }
    out += count;
  }
  if (out != target_size) return fault(apply_status::truncated, at);
  const std::uint32_t target_crc = crc32(target.first(target_size));
  if (target_crc != crc_at(patch, footer + 4)) {
    return {apply_status::damaged, 0, footer + 4, crc_at(patch, footer + 4), target_crc};
  }
  return {apply_status::ok, target_size, patch.size(), 0, 0};
}

}  // namespace cartpack
