// BPS writer.
//   "BPS1", source size, target size, metadata size (0: no metadata)
//   actions, each a number n: length = (n >> 2) + 1, kind = n & 3
//     0 source read   the source's bytes at the target's current position
//     1 target read   length bytes follow, copied as they are
//     2 source copy   a relative offset follows: the source cursor moves by it, then
//                     length bytes come from the source cursor on (which moves along)
//     3 target copy   the same with the target cursor, over the target written so far,
//                     byte by byte, so it may overlap what it writes
//   CRC32 of the source, of the target, of every patch byte before this one (4 bytes
//   each, low byte first)
// Numbers: 7 bits a byte, low bits first, the top bit set on the last byte, and each
// byte after the first worth one more step (so every number has a single form). A
// relative offset is |d| << 1 with the low bit set when d is negative.
//
// Choices, greedy from the target's start, each weighed by the bytes it takes as
// encoded (its number, a copy's relative offset from its cursor). At each position the
// candidates are a source read; a source copy and a target copy that go on where the
// last one of their kind left off, shifted by the bytes since (so a block moved along by
// grown or moved bytes, or edited in a few places, is found again at once); the last 4
// positions seen with the same 4-byte hash, in the source anywhere and in the target
// only where a source read did not make it (those bytes are the source's own, at the
// same place); and a source position with the same 32-byte hash as this position or one
// of the 7 after it, every 8th source position being indexed so, which finds a long
// match even where every short hash repeats all over the source. The one that pays most
// (its length less its bytes; ties to the order above, then to the candidate indexed
// last) is taken when it pays at least 3 and at least the head of the target read it
// ends; when the next position's best does not pay more by over a byte; and when no
// source read, nor a long match found a few bytes on, starts inside it and past target
// bytes that would cost less than it does (what starts there goes on past its end
// alike). Otherwise the byte joins the target read being gathered. A copy taken reaches
// back over that target read while the bytes agree. Since each action pays for the
// target read head before it, the patch is never longer than bps_patch_bound.
#include "finish/bps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace cartpack {
namespace {

enum action_kind : std::uint8_t { source_read = 0, target_read = 1, source_copy = 2, target_copy = 3 };

constexpr std::size_t min_pay = 3;
constexpr std::size_t lazy_margin = 1;
constexpr std::size_t hash_length = 4;
constexpr std::size_t long_length = 32;
constexpr std::size_t long_step = 8;
constexpr std::size_t ways = bps_index_ways;
constexpr unsigned min_bucket_bits = 8;

// The CRC32 table for one byte (row 0), and in row k the CRC of a byte followed by k
// zero bytes, so that eight bytes are folded in at once ("slicing by 8", M. Kounavis and
// F. Berry, "A Systematic Approach to Building High Performance Software-Based CRC
// Generators", 2005).
constexpr std::array<std::array<std::uint32_t, 256>, 8> crc_tables = [] {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t row = 1; row < 8; ++row) {
    for (std::size_t n = 0; n < 256; ++n) {
      const std::uint32_t before = tables[row - 1][n];
      tables[row][n] = (before >> 8) ^ tables[0][before & 0xff];
    }
  }
  return tables;
}();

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

std::uint64_t relative_code(std::size_t from, std::size_t to) {
  return to >= from ? std::uint64_t{to - from} << 1 : std::uint64_t{from - to} << 1 | 1;
}

std::uint64_t action_code(action_kind kind, std::size_t length) {
  return std::uint64_t{length - 1} << 2 | kind;
}

// Low byte first on every machine, so that the patch is the same on every machine.
std::uint64_t load_word(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int k = 0; k < 8; ++k) swapped = swapped << 8 | ((word >> (8 * k)) & 0xff);
    word = swapped;
  }
  return word;
}

// Common bytes of a[from_a..] and b[from_b..], eight at a time.
std::size_t match_length(std::span<const std::uint8_t> a, std::size_t from_a, std::span<const std::uint8_t> b,
                         std::size_t from_b) {
  const std::size_t most = std::min(a.size() - from_a, b.size() - from_b);
  std::size_t length = 0;
  for (; most - length >= 8; length += 8) {
    const std::uint64_t differ = load_word(a, from_a + length) ^ load_word(b, from_b + length);
    if (differ != 0) return length + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
  }
  while (length < most && a[from_a + length] == b[from_b + length]) ++length;
  return length;
}

// The bits that hold every position + 1 of an input of size bytes (at most 32).
unsigned position_bits(std::size_t size) {
  unsigned bits = 1;
  while (bits < 32 && (std::size_t{1} << bits) <= size) ++bits;
  return bits;
}

// Bucket count for one position per `per` bytes of `size`, within 2^most.
unsigned bucket_bits(std::size_t size, std::size_t per, unsigned most) {
  unsigned bits = min_bucket_bits;
  while (bits < most && (per << bits) < size) ++bits;
  return bits;
}


// Positions as position + 1 (0 is empty), with more bits of their hash in the bits the
// positions leave free: a slot whose tag differs holds other first bytes, so its bytes
// need not be read (they could not match for hash_length bytes, too few to pay).
struct index {
  std::span<std::uint32_t> slots;
  unsigned bits;
  unsigned position_bits;  // 32 - position_bits bits of tag

  std::uint32_t hash(std::span<const std::uint8_t> bytes, std::size_t at) const {
    const std::uint32_t word = std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                               std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    return word * 2654435761u;
  }
  std::size_t bucket(std::uint32_t h) const { return static_cast<std::size_t>(h >> (32 - bits)) * ways; }
  std::size_t bucket(std::span<const std::uint8_t> bytes, std::size_t at) const { return bucket(hash(bytes, at)); }
  std::uint32_t tag(std::uint32_t h) const { return position_bits == 32 ? 0 : h << bits >> position_bits << position_bits; }
  std::uint32_t tag_mask() const { return position_bits == 32 ? 0 : ~std::uint32_t{0} << position_bits; }
  void insert(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::uint32_t h = hash(bytes, at);
    const std::size_t b = bucket(h);
    for (std::size_t k = ways - 1; k > 0; --k) slots[b + k] = slots[b + k - 1];
    slots[b] = tag(h) | static_cast<std::uint32_t>(at + 1);
  }
  // Calls take(position) for each position of the bucket of these bytes with their tag,
  // newest first.
  template <typename Take>
  void for_each(std::span<const std::uint8_t> bytes, std::size_t at, Take take) const {
    const std::uint32_t h = hash(bytes, at);
    const std::size_t b = bucket(h);
    const std::uint32_t wanted = tag(h);
    const std::uint32_t mask = tag_mask();
    for (std::size_t k = 0; k < ways && slots[b + k] != 0; ++k) {
      if ((slots[b + k] & mask) == wanted) take(static_cast<std::size_t>(slots[b + k] & ~mask) - 1);
    }
  }
};

// One position per bucket of a hash of long_length bytes, as position + 1 (0 is empty),
// with more of the hash's bits in the bits the positions leave free, which turn away
// most other positions of the bucket before their bytes are read.
struct long_index {
  std::span<std::uint32_t> slots;
  unsigned bits;
  unsigned position_bits;  // 32 - position_bits bits of tag

  std::uint64_t hash(std::span<const std::uint8_t> bytes, std::size_t at) const {
    std::uint64_t h = 0;
    for (std::size_t k = 0; k < long_length; k += 8) h = (h ^ load_word(bytes, at + k)) * 0x9e3779b97f4a7c15ull;
    return h;
  }
  std::size_t bucket(std::uint64_t h) const { return static_cast<std::size_t>(h >> (64 - bits)); }
  std::uint32_t tag(std::uint64_t h) const {
    return position_bits == 32 ? 0 : static_cast<std::uint32_t>(h >> (32 - bits)) << position_bits;
  }
  void insert(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::uint64_t h = hash(bytes, at);
    slots[bucket(h)] = tag(h) | static_cast<std::uint32_t>(at + 1);
  }
  // position + 1 of a source position with this hash and its tag, or 0.
  std::uint32_t find(std::uint64_t h) const {
    const std::uint32_t slot = slots[bucket(h)];
    const std::uint32_t tag_mask = position_bits == 32 ? 0 : ~std::uint32_t{0} << position_bits;
    return (slot & tag_mask) == tag(h) ? slot & ~tag_mask : 0;
  }
};

struct choice {
  action_kind kind;
  std::size_t length;
  std::size_t from;  // copies: where they read
  std::size_t pay;   // length less the action's own bytes (so those are length - pay), 0 for none
};

void consider(choice& best, action_kind kind, std::size_t length, std::size_t from, std::size_t cost) {
  if (length > cost && length - cost > best.pay) best = {kind, length, from, length - cost};
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xffffffffu;
  std::size_t at = 0;
  for (; bytes.size() - at >= 8; at += 8) {
    const std::uint8_t* const b = bytes.data() + at;
    const std::uint32_t low = c ^ (std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                   std::uint32_t{b[3]} << 24);
    c = crc_tables[7][low & 0xff] ^ crc_tables[6][(low >> 8) & 0xff] ^ crc_tables[5][(low >> 16) & 0xff] ^
        crc_tables[4][low >> 24] ^ crc_tables[3][b[4]] ^ crc_tables[2][b[5]] ^ crc_tables[1][b[6]] ^
        crc_tables[0][b[7]];
  }
  for (; at < bytes.size(); ++at) c = crc_tables[0][(c ^ bytes[at]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

patch_result write_bps(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                       std::span<std::uint8_t> patch, bps_workspace& work) {
  if (source.size() > bps_max_size || target.size() > bps_max_size) return {patch_status::input_too_large, 0};
  writer out{patch, 0};
  const std::size_t head = 4 + bps_number_length(source.size()) + bps_number_length(target.size()) + 1;
  if (!out.fits(head)) return {patch_status::output_full, 0};
  for (const char c : {'B', 'P', 'S', '1'}) out.put(static_cast<std::uint8_t>(c));
  out.put_number(source.size());
  out.put_number(target.size());
  out.put_number(0);

  // One bucket per 4 positions of an input (4 per indexed position for the long hash),
  // within the tables' bounds.
  const unsigned source_bits = bucket_bits(source.size(), ways, bps_source_bucket_bits);
  const unsigned target_bits = bucket_bits(target.size(), ways, bps_target_bucket_bits);
  const unsigned long_bits = bucket_bits(source.size(), long_step / 4, bps_long_bucket_bits);
  index sources{std::span(work.source_index).first((std::size_t{1} << source_bits) * ways), source_bits,
                position_bits(source.size())};
  index targets{std::span(work.target_index).first((std::size_t{1} << target_bits) * ways), target_bits,
                position_bits(target.size())};
  long_index longs{std::span(work.long_index).first(std::size_t{1} << long_bits), long_bits,
                   position_bits(source.size())};
  std::ranges::fill(sources.slots, 0u);
  std::ranges::fill(targets.slots, 0u);
  std::ranges::fill(longs.slots, 0u);
  // Oldest first, so that the buckets keep the last positions of the source; the bucket
  // of a position insert_ahead on is fetched meanwhile.
  constexpr std::size_t insert_ahead = 16;
  for (std::size_t at = 0; source.size() >= hash_length && at <= source.size() - hash_length; ++at) {
    if (source.size() - at >= insert_ahead + hash_length) {
      __builtin_prefetch(&sources.slots[sources.bucket(source, at + insert_ahead)], 1);
    }
    sources.insert(source, at);
  }
  for (std::size_t at = 0; source.size() >= long_length && at <= source.size() - long_length; at += long_step) {
    longs.insert(source, at);
  }

  std::size_t source_cursor = 0;
  std::size_t target_cursor = 0;
  // Where the last copy of each kind would go on: the bytes at o + shift in its input.
  std::ptrdiff_t source_shift = 0;
  std::ptrdiff_t target_shift = 0;
  bool target_shift_known = false;
  std::size_t literal_start = 0;  // the target read being gathered: [literal_start, o)
  std::size_t indexed = 0;        // target positions below this are in the index
  std::size_t o = 0;

  // The long index's slots for target positions [probed - long_step, probed), each at
  // its position modulo long_step.
  std::array<std::uint32_t, long_step> probes{};
  std::size_t probed = 0;
  // The long hash of the position ahead_at, worked out to fetch its slot early.
  std::uint64_t ahead_hash = 0;
  std::size_t ahead_at = ~std::size_t{0};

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
  const auto source_copy_cost = [&](std::size_t from, std::size_t length) {
    return bps_number_length(action_code(source_copy, length)) + bps_number_length(relative_code(source_cursor, from));
  };
  const auto source_candidate = [&](choice& best, std::size_t at, std::size_t from) {
    const std::size_t length = match_length(source, from, target, at);
    if (length != 0) consider(best, source_copy, length, from, source_copy_cost(from, length));
  };
  const auto target_candidate = [&](choice& best, std::size_t at, std::size_t from) {
    // Looking ahead indexes positions past `at`, which it may not copy from yet.
    if (from >= at) return;
    const std::size_t length = match_length(target, from, target, at);
    if (length == 0) return;
    consider(best, target_copy, length, from,
             bps_number_length(action_code(target_copy, length)) + bps_number_length(relative_code(target_cursor, from)));
  };
  // The best action at `at`; and where the long source matches that start after `at`
  // (but within long_step of it) start at the earliest and end at the farthest, or
  // later = 0 for none.
  const auto best_at = [&](std::size_t at, std::size_t& later_start, std::size_t& later) {
    // Most calls are for the next position: its buckets are fetched while this one's are read.
    if (target.size() - at > long_step + long_length) {
      __builtin_prefetch(&sources.slots[sources.bucket(target, at + 1)]);
      __builtin_prefetch(&targets.slots[targets.bucket(target, at + 1)]);
      ahead_hash = longs.hash(target, at + long_step);
      ahead_at = at + long_step;
      __builtin_prefetch(&longs.slots[longs.bucket(ahead_hash)]);
    }
    for (; indexed < at; ++indexed) {
      if (target.size() - indexed >= hash_length) targets.insert(target, indexed);
    }
    choice best{target_read, 0, 0, 0};
    later = 0;
    later_start = target.size();
    if (at < source.size()) {
      const std::size_t length = match_length(source, at, target, at);
      if (length > 0) consider(best, source_read, length, at, bps_number_length(action_code(source_read, length)));
    }
    const std::ptrdiff_t along = static_cast<std::ptrdiff_t>(at) + source_shift;
    if (along >= 0 && static_cast<std::size_t>(along) < source.size() && static_cast<std::size_t>(along) != at) {
      source_candidate(best, at, static_cast<std::size_t>(along));
    }
    const std::ptrdiff_t back = static_cast<std::ptrdiff_t>(at) + target_shift;
    if (target_shift_known && back >= 0) {
      target_candidate(best, at, static_cast<std::size_t>(back));
    }
    if (target.size() - at >= hash_length) {
      sources.for_each(target, at, [&](std::size_t from) { source_candidate(best, at, from); });
      targets.for_each(target, at, [&](std::size_t from) { target_candidate(best, at, from); });
    }
    if (best.length >= long_length) return best;
    // A long match found through the sampled index at at + k starts where it reaches
    // back to: at `at` it is a candidate, after it a reason to wait for it.
    // The slots of positions already looked up are kept (calls come in increasing order).
    for (std::size_t p = std::max(at, probed); p < at + long_step && p + long_length <= target.size(); ++p) {
      probes[p % long_step] = longs.find(p == ahead_at ? ahead_hash : longs.hash(target, p));
    }
    probed = at + long_step;
    for (std::size_t k = 0; k < long_step && at + k + long_length <= target.size(); ++k) {
      const std::uint32_t slot = probes[(at + k) % long_step];
      if (slot == 0) continue;
      std::size_t from = slot - 1;
      std::size_t start = at + k;
      while (start > at && from > 0 && target[start - 1] == source[from - 1]) {
        --start;
        --from;
      }
      if (start == at) {
        source_candidate(best, at, from);
        continue;
      }
      later = std::max(later, start + match_length(source, from, target, start));
      later_start = std::min(later_start, start);
    }
    return best;
  };

  std::size_t later_start = 0;
  std::size_t later = 0;
  std::size_t ignored_start = 0;
  std::size_t ignored = 0;
  while (o < target.size()) {
    choice best = best_at(o, later_start, later);
    const std::size_t run_head = o == literal_start ? 0 : bps_number_length(action_code(target_read, o - literal_start));
    if (best.pay < std::max(min_pay, run_head)) {
      ++o;
      continue;
    }
    // A copy that runs into a source read or a long match starting within its own bytes'
    // worth is worse than target bytes up to there: what starts there goes on past the
    // copy's end alike.
    const std::size_t cost = best.length - best.pay;
    const auto worse_than_bytes_up_to = [&](std::size_t p) {
      return p - o + bps_number_length(action_code(target_read, p - literal_start)) - run_head < cost;
    };
    bool wait = later > o + best.length && worse_than_bytes_up_to(later_start);
    for (std::size_t p = o + 1; best.kind != source_read && !wait && p < o + cost && p < o + best.length && p < source.size();
         ++p) {
      wait = target[p] == source[p] && worse_than_bytes_up_to(p) && match_length(source, p, target, p) >= o + best.length - p;
    }
    if (!wait && o + 1 < target.size()) wait = best_at(o + 1, ignored_start, ignored).pay > best.pay + lazy_margin;
    if (wait) {
      ++o;
      continue;
    }
    // Reach back over the target read while the bytes agree, when that pays (a longer
    // length or offset may take a byte more).
    if (best.kind != source_read) {
      const std::span<const std::uint8_t> input = best.kind == source_copy ? source : target;
      std::size_t back = 0;
      while (o - back > literal_start && best.from - back > 0 && target[o - back - 1] == input[best.from - back - 1]) ++back;
      const std::size_t cursor = best.kind == source_copy ? source_cursor : target_cursor;
      const std::size_t reached = best.length + back;
      const std::size_t reached_cost =
          bps_number_length(action_code(best.kind, reached)) + bps_number_length(relative_code(cursor, best.from - back));
      if (back != 0 && reached - reached_cost >= best.pay) {
        o -= back;
        best = {best.kind, reached, best.from - back, reached - reached_cost};
      }
    }

    if (!flush_literals(o)) return {patch_status::output_full, out.length};
    const std::uint64_t code = action_code(best.kind, best.length);
    const std::uint64_t offset = best.kind == source_copy   ? relative_code(source_cursor, best.from)
                                 : best.kind == target_copy ? relative_code(target_cursor, best.from)
                                                            : 0;
    if (!out.fits(bps_number_length(code) + (best.kind >= source_copy ? bps_number_length(offset) : 0))) {
      return {patch_status::output_full, out.length};
    }
    out.put_number(code);
    if (best.kind == source_copy) {
      out.put_number(offset);
      source_cursor = best.from + best.length;
      source_shift = static_cast<std::ptrdiff_t>(best.from) - static_cast<std::ptrdiff_t>(o);
    } else if (best.kind == target_copy) {
      out.put_number(offset);
      target_cursor = best.from + best.length;
      target_shift = static_cast<std::ptrdiff_t>(best.from) - static_cast<std::ptrdiff_t>(o);
      target_shift_known = true;
    }
    o += best.length;
    literal_start = o;
    // Bytes a source read gives are the source's own at the same place, which the source
    // index already offers: the target index keeps only what the target brought in.
    if (best.kind == source_read) indexed = std::max(indexed, o);
  }
  if (!flush_literals(o)) return {patch_status::output_full, out.length};

  if (!out.fits(12)) return {patch_status::output_full, out.length};
  out.put_word(crc32(source));
  out.put_word(crc32(target));
  out.put_word(crc32(patch.first(out.length)));
  return {patch_status::ok, out.length};
}

}  // namespace cartpack
