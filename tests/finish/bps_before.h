// The BPS writer as it was before its choices were weighed by their encoded size: a
// greedy pass that takes the longest-paying action of a source read and the copies a
// 4-way hash index offers, when it pays at least 5. The tests hold every patch of the
// writer to at most this one's size.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "finish/bps.h"

namespace cartpack::test::bps_before {

// Per bucket the last 4 positions seen, newest first, as position + 1 (0 is empty).
struct tables {
  std::array<std::uint32_t, (std::size_t{1} << 20) * 4> source_index;
  std::array<std::uint32_t, (std::size_t{1} << 20) * 4> target_index;
};

enum action_kind : std::uint8_t { source_read = 0, target_read = 1, source_copy = 2, target_copy = 3 };

constexpr std::size_t min_pay = 5;
constexpr std::size_t hash_length = 4;
constexpr std::size_t ways = 4;
constexpr unsigned min_bucket_bits = 8;
constexpr unsigned max_bucket_bits = 20;



struct writer {
  std::span<std::uint8_t> patch;
  std::size_t length;

  bool fits(std::size_t count) const { return patch.size() - length >= count; }
  void put(std::uint8_t byte) { patch[length++] = byte; }
  void put_number(std::uint64_t value) {
    while (value >= 0x80) {
      put(static_cast<std::uint8_t>(value & 0x7f));
      value = (value >> 7) - 1;
    }
    put(static_cast<std::uint8_t>(value | 0x80));
  }
  void put_word(std::uint32_t value) {
    for (int k = 0; k < 4; ++k) put(static_cast<std::uint8_t>(value >> (8 * k)));
  }
};

inline std::uint64_t relative_code(std::size_t from, std::size_t to) {
  return to >= from ? std::uint64_t{to - from} << 1 : std::uint64_t{from - to} << 1 | 1;
}

inline std::uint64_t action_code(action_kind kind, std::size_t length) {
  return std::uint64_t{length - 1} << 2 | kind;
}

// Common bytes of a[from_a..] and b[from_b..].
inline std::size_t match_length(std::span<const std::uint8_t> a, std::size_t from_a, std::span<const std::uint8_t> b,
                         std::size_t from_b) {
  const std::size_t most = std::min(a.size() - from_a, b.size() - from_b);
  const auto a_begin = a.begin() + static_cast<std::ptrdiff_t>(from_a);
  const auto mismatch =
      std::mismatch(a_begin, a_begin + static_cast<std::ptrdiff_t>(most), b.begin() + static_cast<std::ptrdiff_t>(from_b));
  return static_cast<std::size_t>(mismatch.first - a_begin);
}

struct index {
  std::span<std::uint32_t> slots;
  unsigned bits;

  std::size_t bucket(std::span<const std::uint8_t> bytes, std::size_t at) const {
    const std::uint32_t word = std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                               std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    return static_cast<std::size_t>((word * 2654435761u) >> (32 - bits)) * ways;
  }
  void insert(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::size_t b = bucket(bytes, at);
    for (std::size_t k = ways - 1; k > 0; --k) slots[b + k] = slots[b + k - 1];
    slots[b] = static_cast<std::uint32_t>(at + 1);
  }
};

struct choice {
  action_kind kind;
  std::size_t length;
  std::size_t from;  // copies: where they read
  std::size_t pay;   // length less the action's own bytes (so those are length - pay), 0 for none
};

inline void consider(choice& best, action_kind kind, std::size_t length, std::size_t from, std::size_t cost) {
  if (length > cost && length - cost > best.pay) best = {kind, length, from, length - cost};
}



inline patch_result write_bps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                              std::span<std::uint8_t> patch, tables& work) {
  if (source.size() > bps_max_size || target.size() > bps_max_size) return {patch_status::input_too_large, 0};
  writer out{patch, 0};
  const std::size_t head = 4 + bps_number_length(source.size()) + bps_number_length(target.size()) + 1;
  if (!out.fits(head)) return {patch_status::output_full, 0};
  for (const char c : {'B', 'P', 'S', '1'}) out.put(static_cast<std::uint8_t>(c));
  out.put_number(source.size());
  out.put_number(target.size());
  out.put_number(0);

  // One bucket per 4 positions of the larger input, within the tables' bounds.
  unsigned bits = min_bucket_bits;
  while (bits < max_bucket_bits && (std::size_t{ways} << bits) < std::max(source.size(), target.size())) ++bits;
  const std::size_t used = (std::size_t{1} << bits) * ways;
  index sources{std::span(work.source_index).first(used), bits};
  index targets{std::span(work.target_index).first(used), bits};
  std::ranges::fill(sources.slots, 0u);
  std::ranges::fill(targets.slots, 0u);
  // Oldest first, so that the buckets keep the last positions of the source.
  for (std::size_t at = 0; source.size() >= hash_length && at <= source.size() - hash_length; ++at) {
    sources.insert(source, at);
  }

  std::size_t source_cursor = 0;
  std::size_t target_cursor = 0;
  std::size_t literal_start = 0;  // the target read being gathered: [literal_start, o)
  std::size_t indexed = 0;        // target positions below this are in the index
  std::size_t o = 0;

  const auto flush_literals = [&](std::size_t end) {
    if (end == literal_start) return true;
    const std::size_t length = end - literal_start;
    const std::uint64_t code = action_code(target_read, length);
    if (!out.fits(bps_number_length(code) + length)) return false;
    out.put_number(code);
    std::copy_n(target.begin() + static_cast<std::ptrdiff_t>(literal_start), length,
                patch.begin() + static_cast<std::ptrdiff_t>(out.length));
    out.length += length;
    return true;
  };

  while (o < target.size()) {
    const bool hashable = target.size() - o >= hash_length;
    for (; indexed < o; ++indexed) {
      if (target.size() - indexed >= hash_length) targets.insert(target, indexed);
    }

    choice best{target_read, 0, 0, 0};
    if (o < source.size()) {
      const std::size_t length = match_length(source, o, target, o);
      if (length > 0) consider(best, source_read, length, o, bps_number_length(action_code(source_read, length)));
    }
    if (hashable) {
      const std::size_t b = sources.bucket(target, o);
      for (std::size_t k = 0; k < ways && sources.slots[b + k] != 0; ++k) {
        const std::size_t from = sources.slots[b + k] - 1;
        const std::size_t length = match_length(source, from, target, o);
        if (length == 0) continue;
        consider(best, source_copy, length, from,
                 bps_number_length(action_code(source_copy, length)) +
                     bps_number_length(relative_code(source_cursor, from)));
      }
      for (std::size_t k = 0; k < ways && targets.slots[b + k] != 0; ++k) {
        const std::size_t from = targets.slots[b + k] - 1;
        const std::size_t length = match_length(target, from, target, o);
        if (length == 0) continue;
        consider(best, target_copy, length, from,
                 bps_number_length(action_code(target_copy, length)) +
                     bps_number_length(relative_code(target_cursor, from)));
      }
    }
    if (best.pay < min_pay) {
      ++o;
      continue;
    }

    if (!flush_literals(o)) return {patch_status::output_full, out.length};
    if (!out.fits(best.length - best.pay)) return {patch_status::output_full, out.length};
    out.put_number(action_code(best.kind, best.length));
    if (best.kind == source_copy) {
      out.put_number(relative_code(source_cursor, best.from));
      source_cursor = best.from + best.length;
    } else if (best.kind == target_copy) {
      out.put_number(relative_code(target_cursor, best.from));
      target_cursor = best.from + best.length;
    }
    o += best.length;
    literal_start = o;
    // Bytes a source read gives are the source's own at the same place, which the source
    // index already offers: the target index keeps only what the target brought in.
    if (best.kind == source_read) indexed = o;
  }
  if (!flush_literals(o)) return {patch_status::output_full, out.length};

  if (!out.fits(12)) return {patch_status::output_full, out.length};
  out.put_word(crc32(source));
  out.put_word(crc32(target));
  out.put_word(crc32(patch.first(out.length)));
  return {patch_status::ok, out.length};
}

}  // namespace cartpack::test::bps_before
