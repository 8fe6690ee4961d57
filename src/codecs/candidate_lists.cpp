// The copy search's candidate lists, one walk per kind of list; see candidate_lists.h.
//
// Lists keyed on the first five bytes, walked oldest first, answer at once on long repeats
// (a search stops at the first start that reaches the cap). Once they grow long, lists
// keyed on eight bytes answer every search that finds 8 or more (text); a search past a
// floor of 8 or more may walk the list of the eight bytes that end at the floor instead,
// when it is the shorter (tilemaps); a search that finds less than 8 takes the first start
// of the string of 7 or 6 bytes from a table (records that share a head).
#include "codecs/candidate_lists.h"

#include <cstring>

#include "codecs/common_length.h"

namespace cartpack {
namespace {

constexpr std::size_t long_key_length = 8;
constexpr std::size_t shortest_short_key = 6;

std::size_t long_bucket_of(const std::uint8_t* plain, std::size_t x) {
  return static_cast<std::size_t>((low_first_eight(plain + x) * 0x9e3779b97f4a7c15ull) >> (64 - hash_bits));
}

// Adds start, the next one not yet listed, to the end of its eight-byte list; returns
// the list's bucket.
std::size_t join_long_list(candidate_lists& lists, const std::uint8_t* plain, std::size_t start) {
  const std::size_t bucket = long_bucket_of(plain, start);
  append(lists.long_ends[bucket], lists.long_next, start);
  ++lists.long_counts[bucket];
  lists.long_filled = start + 1;
  return bucket;
}

// Lists every start below end (each with 8 bytes from it on).
void fill_long_lists(candidate_lists& lists, const std::uint8_t* plain, std::size_t end) {
  while (lists.long_filled < end) join_long_list(lists, plain, lists.long_filled);
}

// The first k bytes from x (k = 6 or 7) as one number; x has 8 bytes from it on.
std::uint64_t short_key(const std::uint8_t* plain, std::size_t x, std::size_t k) {
  return low_first_eight(plain + x) & ((std::uint64_t{1} << (8 * k)) - 1);
}

// The slot of the string key of k bytes in its table: where it is, or the free slot where
// it would go.
std::uint16_t& short_slot(candidate_lists& lists, const std::uint8_t* plain, std::uint64_t key, std::size_t k) {
  auto& table = lists.first_starts[7 - k];
  constexpr std::size_t mask = (std::size_t{1} << short_bits) - 1;
  std::size_t slot = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - short_bits));
  for (;; slot = (slot + 1) & mask) {
    const std::size_t listed = table[slot];
    if (listed == 0 || short_key(plain, listed - 1, k) == key) return table[slot];
  }
}

// The longest copy at p of 6 or 7 bytes, from the first start of that string, when no
// start shares 8 bytes with p (p has 8 bytes from it on); {0, 0} when none shares 6.
// Enters every start before p first.
copy_match search_short_keys(candidate_lists& lists, const std::uint8_t* plain, std::size_t p) {
  if (lists.short_filled == 0) {
    for (auto& table : lists.first_starts) table.fill(0);
  }
  for (; lists.short_filled < p; ++lists.short_filled) {
    const std::size_t start = lists.short_filled;
    for (std::size_t k = 7; k >= shortest_short_key; --k) {
      std::uint16_t& slot = short_slot(lists, plain, short_key(plain, start, k), k);
      if (slot != 0) break;  // its shorter string occurred before it too
      slot = static_cast<std::uint16_t>(start + 1);
    }
  }
  lists.steps += short_key_lengths;
  for (std::size_t k = 7; k >= shortest_short_key; --k) {
    const std::uint16_t slot = short_slot(lists, plain, short_key(plain, p, k), k);
    if (slot != 0) return {k, std::size_t{slot} - 1};
  }
  return {0, 0};
}

// One search at p: the longest copy so far (best stays the floor until one passes it).
struct list_walk {
  candidate_lists& lists;
  const std::uint8_t* bytes;
  std::size_t n;
  std::size_t p;
  std::size_t cap;
  std::size_t best;
  std::size_t best_start;
  std::size_t budget;

  bool over_budget() const { return lists.steps * n > budget; }

  // Measures a start that shares its key with p; true when it reaches the cap, which ends
  // the search. Only a start that agrees on byte best can be longer than best.
  bool measure(std::size_t start) {
    if (bytes[start + best] != bytes[p + best]) return false;
    ++lists.steps;  // a comparison costs about a step more
    const std::size_t length = common_length(bytes + start, bytes + p, 0, cap);
    if (length > best) {
      best = length;
      best_start = start;
    }
    return best == cap;
  }
};

// The eight-byte lists (cap 8 or more); false once over budget.
bool walk_long_lists(list_walk& walk) {
  candidate_lists& lists = walk.lists;
  const std::uint8_t* const bytes = walk.bytes;
  const std::size_t p = walk.p;
  const std::uint64_t long_head = low_first_eight(bytes + p);
  // Below a floor of 8: the oldest start that shares 8 bytes, if any, is the answer
  // unless a later one shares more; what it shares becomes the floor the others must
  // pass. Walked as far as the first one, the list filled as it goes.
  if (walk.best < long_key_length) {
    const std::size_t head_bucket = long_bucket_of(bytes, p);
    std::size_t oldest = p;
    if (lists.long_ends[head_bucket].first != no_position) {
      for (std::size_t t = lists.long_ends[head_bucket].first;; t = lists.long_next[t]) {
        if (t >= p) break;  // listed ahead for a search past a long floor
        ++lists.steps;
        if (low_first_eight(bytes + t) == long_head) {
          oldest = t;
          break;
        }
        if (t == lists.long_ends[head_bucket].last) break;
      }
    }
    while (oldest == p && lists.long_filled < p) {
      const std::size_t start = lists.long_filled;
      ++lists.steps;
      if (join_long_list(lists, bytes, start) == head_bucket && low_first_eight(bytes + start) == long_head) {
        oldest = start;
      }
    }
    if (oldest != p) {
      lists.steps += 2;
      walk.best = common_length(bytes + oldest, bytes + p, long_key_length, walk.cap);
      walk.best_start = oldest;
    }
  }
  if (walk.best < long_key_length || walk.best >= walk.cap) return true;
  // Only a start that shares best + 1 bytes counts: one that shares the 8 bytes ending
  // at byte best too. Their list, at p + offset, may well be shorter than that of p
  // (tilemaps: the first words are the common background ones, and a lookahead behind
  // a copy asks past a long floor). Both lists are filled to p + offset first.
  const std::size_t offset = walk.best + 1 - long_key_length;
  fill_long_lists(lists, bytes, p + offset);
  const std::size_t head_bucket = long_bucket_of(bytes, p);
  const std::size_t tail_bucket = long_bucket_of(bytes, p + offset);
  const bool by_tail = lists.long_counts[tail_bucket] < lists.long_counts[head_bucket];
  const std::size_t shift = by_tail ? offset : 0;
  const std::size_t walked = by_tail ? tail_bucket : head_bucket;
  const std::uint64_t key = low_first_eight(bytes + p + shift);
  if (lists.long_ends[walked].first == no_position) return true;
  // Entry t stands for the start t - shift; the list holds starts past p too.
  for (std::size_t t = lists.long_ends[walked].first;; t = lists.long_next[t]) {
    if (t >= p + shift) break;
    if (t >= shift) {
      ++lists.steps;
      if ((shift == 0 || low_first_eight(bytes + t) == key) && low_first_eight(bytes + t - shift) == long_head &&
          walk.measure(t - shift)) {
        break;
      }
      if (walk.over_budget()) return false;
    }
    if (t == lists.long_ends[walked].last) break;
  }
  return true;
}

// Joins the starts not yet listed below p to their lists in order, up to the first that
// joins the list at bucket: that start, or p when none does.
std::size_t join_up_to(candidate_lists& lists, const std::uint8_t* bytes, std::size_t p, std::size_t bucket,
                       std::size_t previous_at, std::size_t previous_bucket) {
  while (lists.filled < p) {
    const std::size_t start = lists.filled++;
    const std::size_t start_bucket = start == previous_at ? previous_bucket : bucket_of(bytes, start);
    join_list(lists, start, start_bucket);
    if (start_bucket == bucket) return start;
  }
  return p;
}

// The five-byte list of p (at bucket), and the starts not yet listed, joined in order
// (so every list stays oldest first) and tried as they join the list of p; false once
// over budget. previous_at and previous_bucket: the last search's, hashed already.
bool walk_five_byte_list(list_walk& walk, std::size_t bucket, std::size_t previous_at, std::size_t previous_bucket) {
  candidate_lists& lists = walk.lists;
  const std::uint8_t* const bytes = walk.bytes;
  const std::size_t p = walk.p;
  std::uint32_t head;
  std::memcpy(&head, bytes + p, 4);
  const auto try_start = [&](std::size_t start) {
    ++lists.steps;
    // Lists share buckets: a start that differs in its first five bytes is no copy at all.
    std::uint32_t start_head;
    std::memcpy(&start_head, bytes + start, 4);
    if (start_head != head || bytes[start + 4] != bytes[p + 4]) return false;
    return walk.measure(start);
  };

  if (lists.ends[bucket].first != no_position) {
    std::size_t start = lists.ends[bucket].first;
    for (;;) {
      if (try_start(start)) break;
      if (walk.over_budget()) return false;
      if (start == lists.ends[bucket].last) break;
      start = lists.next[start];
    }
  }
  while (walk.best < walk.cap) {
    const std::size_t start = join_up_to(lists, bytes, p, bucket, previous_at, previous_bucket);
    if (start == p) break;
    if (try_start(start)) break;
    if (walk.over_budget()) return false;
  }
  return true;
}

}  // namespace

void reset_lists(candidate_lists& lists) {
  static_assert(no_position == 0xffff);
  std::memset(lists.ends.data(), 0xff, sizeof lists.ends);
  lists.filled = 0;
  lists.steps = 0;
  lists.long_lists = false;
  lists.long_filled = 0;
  lists.short_filled = 0;
  lists.searched_at = SIZE_MAX;
  lists.ahead_at = SIZE_MAX;
}

bool search_lists(candidate_lists& lists, std::span<const std::uint8_t> plain, std::size_t p, std::size_t cap,
                  std::size_t floor, std::size_t budget, copy_match& found) {
  const std::uint8_t* const bytes = plain.data();
  const std::size_t n = plain.size();
  const std::size_t bucket = lists.ahead_at == p ? lists.ahead_bucket : bucket_of(bytes, p);
  // The start at p joins the lists at the next search, which is most often at p + 1:
  // keep both buckets, and start fetching the list of p + 1 now.
  const std::size_t previous_at = lists.searched_at;
  const std::size_t previous_bucket = lists.searched_bucket;
  lists.searched_at = p;
  lists.searched_bucket = bucket;
  if (n - p > key_length) {
    lists.ahead_at = p + 1;
    lists.ahead_bucket = bucket_of(bytes, p + 1);
#if defined(__GNUC__)
    __builtin_prefetch(&lists.ends[lists.ahead_bucket]);
#endif
  }
  list_walk walk{lists, bytes, n, p, cap, floor, 0, budget};

  // The long lists begin once the walks have taken more than a step per position.
  if (!lists.long_lists && lists.steps > p + 1024) {
    std::memset(lists.long_ends.data(), 0xff, sizeof lists.long_ends);
    lists.long_counts.fill(0);
    lists.long_lists = true;
  }
  if (lists.long_lists && cap >= long_key_length) {
    if (!walk_long_lists(walk)) return false;
    // Past floor 7 only starts that share 8 bytes can count: the long lists are enough.
    if (walk.best > floor || floor + 1 >= long_key_length) {
      found = walk.best > floor ? copy_match{walk.best, walk.best_start} : copy_match{0, 0};
      return true;
    }
    // No start shares 8 bytes (best is still floor, below 8): the first starts of the
    // strings of 7 and 6 bytes decide; failing both, the copy is 5 bytes at most, and the
    // first start of the five-byte lists that shares them is its lowest.
    const copy_match shorter = search_short_keys(lists, bytes, p);
    if (shorter.length != 0 || floor >= key_length) {
      found = shorter.length > floor ? shorter : copy_match{0, 0};
      return true;
    }
    walk.cap = key_length;
  }
  if (!walk_five_byte_list(walk, bucket, previous_at, previous_bucket)) return false;
  found = walk.best > floor ? copy_match{walk.best, walk.best_start} : copy_match{0, 0};
  return true;
}

}  // namespace cartpack
