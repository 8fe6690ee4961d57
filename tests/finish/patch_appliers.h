// Plain, strict appliers of IPS and BPS patches and a bitwise CRC32, written from the
// formats themselves and sharing nothing with the writers they check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cartpack::test {

// error is empty when the patch applied; otherwise it says what is wrong with it.
struct applied_patch {
  std::string error;
  // After an error this holds what was built up to then, so error has to be looked at first.
  std::vector<std::uint8_t> target;
};

// Bit by bit, reflected, polynomial edb88320.
inline std::uint32_t bitwise_crc32(std::span<const std::uint8_t> bytes) {
  // Starting from all ones and inverting at the end gives 0 for no bytes at all.
  std::uint32_t crc = 0xffffffff;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xedb88320 : 0);
  }
  return ~crc;
}

// "PATCH", then records until "EOF" where an offset would be; the patch must end there.
inline applied_patch apply_ips(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch) {
  // Starting from the source keeps the bytes that no record names, and the file can only grow.
  applied_patch result{"", std::vector<std::uint8_t>(source.begin(), source.end())};
  std::size_t at = 0;
  // Reads count bytes high byte first. With too few left it returns false and leaves at where it
  // was; at never passes the end, so the subtraction cannot wrap.
  auto take = [&](std::size_t count, std::size_t& value) {
    if (patch.size() - at < count) return false;
    value = 0;
    for (std::size_t k = 0; k < count; ++k) value = value << 8 | patch[at++];
    return true;
  };
  if (patch.size() < 5 || std::string(patch.begin(), patch.begin() + 5) != "PATCH") {
    result.error = "no PATCH at the start";
    return result;
  }
  at = 5;
  while (true) {
    std::size_t offset = 0;
    if (!take(3, offset)) {
      result.error = "cut off where an offset or EOF should be";
      return result;
    }
    if (offset == 0x454f46) break;
    std::size_t size = 0;
    if (!take(2, size)) {
      result.error = "cut off in a record's size";
      return result;
    }
    std::size_t count = size;
    std::size_t value = 0;
    const bool run = size == 0;
    if (run && (!take(2, count) || !take(1, value))) {
      result.error = "cut off in a run record";
      return result;
    }
    // Stricter than the library's applier, which its own test expects to pass over such a run.
    if (run && count == 0) {
      result.error = "a run record of no bytes";
      return result;
    }
    if (!run && patch.size() - at < size) {
      result.error = "cut off in a record's data";
      return result;
    }
    // Growing fills with zeros, so a record starting beyond the end leaves a zero gap before it.
    if (result.target.size() < offset + count) result.target.resize(offset + count);
    for (std::size_t k = 0; k < count; ++k) {
      result.target[offset + k] = run ? static_cast<std::uint8_t>(value) : patch[at + k];
    }
    if (!run) at += size;
  }
  if (at != patch.size()) result.error = "bytes after EOF";
  return result;
}

// "BPS1", sizes, metadata, actions, three CRC32s; every CRC and size is checked.
inline applied_patch apply_bps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch) {
  applied_patch result;
  auto fail = [&](const char* why) {
    result.error = why;
    return result;
  };
  // The shortest patch has 4 letters, one byte for each of 3 numbers and 12 bytes of CRC32s. The
  // check also keeps patch.size() - 12 from wrapping.
  if (patch.size() < 4 + 3 + 12 || std::string(patch.begin(), patch.begin() + 4) != "BPS1") return fail("no BPS1 at the start");
  const std::size_t actions_end = patch.size() - 12;
  std::size_t at = 4;
  bool cut = false;
  // Low 7 bits come first and the top bit marks the last byte. Adding shift after each unfinished
  // byte leaves no second spelling of a value: ff is 127, 00 80 is 0 + 128 + 0 = 128. At
  // actions_end it sets cut and the value returned means nothing, so callers have to test cut.
  auto number = [&] {
    std::uint64_t value = 0;
    std::uint64_t shift = 1;
    while (true) {
      if (at == actions_end) {
        cut = true;
        return value;
      }
      const std::uint8_t byte = patch[at++];
      value += (byte & 0x7f) * shift;
      if ((byte & 0x80) != 0) return value;
      shift <<= 7;
      value += shift;
    }
  };
  auto word = [&](std::size_t from) {
    return std::uint32_t{patch[from]} | std::uint32_t{patch[from + 1]} << 8 | std::uint32_t{patch[from + 2]} << 16 |
           std::uint32_t{patch[from + 3]} << 24;
  };
  const std::uint64_t source_size = number();
  const std::uint64_t target_size = number();
  const std::uint64_t metadata_size = number();
  if (cut) return fail("cut off in the head");
  if (source_size != source.size()) return fail("source size differs");
  if (actions_end - at < metadata_size) return fail("metadata runs past the actions");
  at += metadata_size;
  if (word(actions_end) != bitwise_crc32(source)) return fail("source CRC32 differs");
  // The last CRC32 covers all that stands before it, the other two included, but not its own 4
  // bytes.
  if (word(actions_end + 8) != bitwise_crc32(patch.first(actions_end + 8))) return fail("patch CRC32 differs");

  std::vector<std::uint8_t>& out = result.target;
  std::uint64_t source_cursor = 0;
  std::uint64_t target_cursor = 0;
  // The low bit is the sign and the rest the distance from where the last copy of that kind ended:
  // 9 goes back 4. Going back is checked first because the cursor is unsigned and would wrap.
  auto move = [&](std::uint64_t& cursor) {
    const std::uint64_t code = number();
    const std::uint64_t distance = code >> 1;
    if ((code & 1) != 0) {
      if (distance > cursor) return false;
      cursor -= distance;
    } else {
      cursor += distance;
    }
    return true;
  };
  while (at < actions_end) {
    const std::uint64_t code = number();
    if (cut) return fail("cut off in an action");
    // The low 2 bits pick the action and the rest is the length less one, so no action is empty:
    // 12 is action 0 over 4 bytes.
    const std::uint64_t length = (code >> 2) + 1;
    // This keeps out no longer than target_size, so the subtraction cannot wrap on the next round.
    if (target_size - out.size() < length) return fail("an action passes the target size");
    switch (code & 3) {
      case 0:
        if (source.size() < out.size() + length) return fail("source read past the source");
        for (std::uint64_t k = 0; k < length; ++k) out.push_back(source[out.size()]);
        break;
      case 1:
        if (actions_end - at < length) return fail("target read past the actions");
        for (std::uint64_t k = 0; k < length; ++k) out.push_back(patch[at++]);
        break;
      case 2:
        if (!move(source_cursor) || cut) return fail("source copy cursor before the start");
        if (source_cursor > source.size() || source.size() - source_cursor < length) {
          return fail("source copy past the source");
        }
        for (std::uint64_t k = 0; k < length; ++k) out.push_back(source[source_cursor++]);
        break;
      case 3:
        if (!move(target_cursor) || cut) return fail("target copy cursor before the start");
        // Only the first byte has to exist already; the length may run past the present end of
        // out, since the copy feeds itself.
        if (target_cursor >= out.size()) return fail("target copy from bytes not yet written");
        // One byte at a time: a copy may read what it has just written.
        for (std::uint64_t k = 0; k < length; ++k) out.push_back(out[target_cursor++]);
        break;
    }
  }
  if (out.size() != target_size) return fail("the actions make less than the target size");
  if (word(actions_end + 4) != bitwise_crc32(out)) return fail("target CRC32 differs");
  return result;
}

}  // namespace cartpack::test
