// The default format's copy search over three structures, all fixed static tables reset
// at each open: a bit filter of five-byte hashes that rules positions out, candidate lists
// keyed on five and on eight bytes, and a suffix array by induced sorting with range
// minima. Every structure answers exactly as trying every earlier start would.
//
// Candidate lists keyed on the first five bytes, walked oldest first and filled only as far
// as a search needs, answer at once on long repeats (a search stops at the first start that
// reaches the cap). Once they grow long, lists keyed on eight bytes answer every search that
// finds 8 or more (text); a search past a floor of 8 or more may walk the list of the eight
// bytes that end at the floor instead, when it is the shorter (tilemaps); a search that
// finds less than 8 takes the first start of the string of 7 or 6 bytes from a table
// (records that share a head). Where even that costs too much (few distinct byte strings, tiles)
// a suffix array over the whole input takes over: the nearest earlier suffixes in sorted
// order give the longest match, and the lowest start among all suffixes that share that
// much comes from a range minimum. On noise, the bit filter answers most positions before
// either index is asked.
#include "codecs/match_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "cartpack/codec.h"
#include "codecs/common_length.h"

namespace cartpack {
namespace {

constexpr std::size_t key_length = 5;
constexpr int hash_bits = 14;
constexpr std::size_t bucket_count = std::size_t{1} << hash_bits;
constexpr std::uint16_t no_position = 0xffff;  // no start is that late: a start needs 5 bytes from it on

// The lists cost a step per start walked; building the suffix array costs about as much
// as this many steps per plain byte. Lists grow with the position, so the steps of a
// whole call grow with the square of the length: once the steps walked by position p,
// scaled by (n / p)^2, would pass that price (after a start-up allowance), the rest of
// the call goes to the suffix array.
constexpr std::size_t suffix_array_steps_per_byte = 20;
constexpr std::size_t step_allowance = 8192;

// The oldest and newest start of one list side by side: one memory access for both.
struct list_ends {
  std::uint16_t first;
  std::uint16_t last;
};

struct candidate_lists {
  std::array<list_ends, bucket_count> ends;
  std::array<std::uint16_t, buffer_size> next;
  std::size_t filled;  // every start below this is in its list
  std::size_t steps;   // starts walked in this call
  // Buckets already worked out: that of the last search and that of the one after it.
  std::size_t searched_at;
  std::size_t searched_bucket;
  std::size_t ahead_at;
  std::size_t ahead_bucket;
  // Lists keyed on the first eight bytes, for data where the five-byte lists grow long:
  // every start that shares 8 bytes or more with p is in the list of p, so when one of
  // them does, that shorter list alone gives the answer. Begun (emptied) the first time
  // a call's lists cost enough, and filled only as far as a search needs, like the others.
  std::array<list_ends, bucket_count> long_ends;
  std::array<std::uint16_t, buffer_size> long_next;
  std::array<std::uint16_t, bucket_count> long_counts;  // starts listed in each
  bool long_lists;
  std::size_t long_filled;
  // Beside the long lists, for the searches where no start shares 8 bytes: the first start
  // of every string of 7 and of 6 bytes (records that share a head of five bytes or so,
  // where the five-byte lists hold thousands of starts and the copies stop short of 8).
  // The longest copy is then the longer of those strings that occurred before, from its
  // first start: a look-up each instead of a walk; failing both, the first start in the
  // five-byte list that shares 5 bytes.
  std::size_t short_filled;
};

// The first start of each string of 6 and of 7 bytes, by open addressing on the string:
// start + 1, 0 free. 64K starts in 128K slots each (256 KiB a table).
constexpr std::size_t short_key_lengths = 2;  // 7, 6
constexpr std::size_t shortest_short_key = 6;
constexpr int short_bits = 17;
std::array<std::array<std::uint16_t, std::size_t{1} << short_bits>, short_key_lengths> first_starts;

// Range minima over ranks: blocks of 16 ranks scanned directly, and a table of minima over
// runs of 2^k whole blocks.
constexpr std::size_t block_size = 16;
constexpr std::size_t block_count = buffer_size / block_size;
constexpr int block_levels = 13;  // 2^12 blocks cover a whole block of plain data

struct range_minima {
  std::array<std::uint16_t, buffer_size + block_size> value;  // padded with zeros past the last rank
  std::array<std::array<std::uint16_t, block_count>, block_levels> blocks;
};

struct suffix_index {
  std::array<std::uint32_t, buffer_size> order;   // suffix starts in sorted order
  std::array<std::uint32_t, buffer_size> rank;    // inverse of order
  std::array<std::uint32_t, buffer_size> stack;
  std::array<std::uint32_t, buffer_size> before;  // nearest rank before with an earlier start, or none
  std::array<std::uint32_t, buffer_size> after;   // nearest rank after with an earlier start, or none
  // Entry r: what suffix order[r] shares with order[r - 1], capped at 1023 (0 for rank 0).
  range_minima shared;
  // Entry r: order[r], the start itself.
  range_minima start;
  std::size_t blocks_used;
};

constexpr std::uint32_t no_rank = 0xffffffff;

candidate_lists lists;
suffix_index suffixes;


constexpr std::size_t long_key_length = 8;

std::size_t long_bucket_of(const std::uint8_t* plain, std::size_t x) {
  return static_cast<std::size_t>((low_first_eight(plain + x) * 0x9e3779b97f4a7c15ull) >> (64 - hash_bits));
}

std::size_t bucket_of(const std::uint8_t* plain, std::size_t x) {
  std::uint32_t low;
  std::memcpy(&low, plain + x, 4);
  const std::uint64_t key = std::uint64_t{low} | std::uint64_t{plain[x + 4]} << 32;
  return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - hash_bits));
}

// A cheap test before any search on data without copies: one bit per hash of five bytes,
// set for every start before the position asked about. A clear bit means no earlier start
// shares those five bytes, so no copy of 5 bytes or more exists there. The bits are clear
// at the start of every call: a call clears those it set before it returns.
constexpr int filter_bits = 19;
static_assert(filter_bits >= hash_bits);
constexpr std::size_t filter_words = (std::size_t{1} << filter_bits) / 64;

struct key_filter {
  std::array<std::uint64_t, filter_words> words;
  std::size_t filled;  // every start below this has its bit set
  // The hash of the last position asked about: most often the next start to set.
  std::size_t asked_at;
  std::size_t asked_hash;
};

key_filter filter;

// The same product as bucket_of, more of its high bits: a start's list is its filter
// hash shifted right by filter_bits - hash_bits.
std::size_t filter_hash(const std::uint8_t* plain, std::size_t x) {
  std::uint32_t low;
  std::memcpy(&low, plain + x, 4);
  const std::uint64_t key = std::uint64_t{low} | std::uint64_t{plain[x + 4]} << 32;
  return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - filter_bits));
}

// Sets the bits of the starts below q; returns the hash of q (q + 5 <= n).
std::size_t fill_filter(const std::uint8_t* plain, std::size_t q) {
  for (; filter.filled < q; ++filter.filled) {
    const std::size_t x = filter.filled;
    const std::size_t h = x == filter.asked_at ? filter.asked_hash : filter_hash(plain, x);
    filter.words[h / 64] |= std::uint64_t{1} << (h % 64);
  }
  return filter_hash(plain, q);
}

bool filter_has(std::size_t h) { return (filter.words[h / 64] >> (h % 64) & 1) != 0; }

// Few starts set: clear their words one by one; many: the whole table at once.
void clear_filter(const std::uint8_t* plain) {
  if (filter.filled > filter_words / 16) {
    filter.words.fill(0);
  } else {
    for (std::size_t x = 0; x < filter.filled; ++x) filter.words[filter_hash(plain, x) / 64] = 0;
  }
}

void reset_filter() {
  filter.filled = 0;
  filter.asked_at = SIZE_MAX;
}

// Adds start, the newest of all, to the end of the list of those ends and links.
void append(list_ends& ends, std::array<std::uint16_t, buffer_size>& next, std::size_t start) {
  const auto position = static_cast<std::uint16_t>(start);
  if (ends.first == no_position) {
    ends.first = position;
  } else {
    next[ends.last] = position;
  }
  ends.last = position;
}

// Adds start, the newest of all, to the end of its list.
void join_list(std::size_t start, std::size_t bucket) { append(lists.ends[bucket], lists.next, start); }

// next is read only for lists that this call has begun.
void reset_lists() {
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

// Adds start, the next one not yet listed, to the end of its eight-byte list; returns
// the list's bucket.
std::size_t join_long_list(const std::uint8_t* plain, std::size_t start) {
  const std::size_t bucket = long_bucket_of(plain, start);
  append(lists.long_ends[bucket], lists.long_next, start);
  ++lists.long_counts[bucket];
  lists.long_filled = start + 1;
  return bucket;
}

// Lists every start below end (each with 8 bytes from it on).
void fill_long_lists(const std::uint8_t* plain, std::size_t end) {
  while (lists.long_filled < end) join_long_list(plain, lists.long_filled);
}

// The first k bytes from x (k = 6 or 7) as one number; x has 8 bytes from it on.
std::uint64_t short_key(const std::uint8_t* plain, std::size_t x, std::size_t k) {
  return low_first_eight(plain + x) & ((std::uint64_t{1} << (8 * k)) - 1);
}

// The slot of the string key of k bytes in its table: where it is, or the free slot where
// it would go.
std::uint16_t& short_slot(const std::uint8_t* plain, std::uint64_t key, std::size_t k) {
  auto& table = first_starts[7 - k];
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
copy_match search_short_keys(const std::uint8_t* plain, std::size_t p) {
  if (lists.short_filled == 0) {
    for (auto& table : first_starts) table.fill(0);
  }
  for (; lists.short_filled < p; ++lists.short_filled) {
    const std::size_t start = lists.short_filled;
    for (std::size_t k = 7; k >= shortest_short_key; --k) {
      std::uint16_t& slot = short_slot(plain, short_key(plain, start, k), k);
      if (slot != 0) break;  // its shorter string occurred before it too
      slot = static_cast<std::uint16_t>(start + 1);
    }
  }
  lists.steps += short_key_lengths;
  for (std::size_t k = 7; k >= shortest_short_key; --k) {
    const std::uint16_t slot = short_slot(plain, short_key(plain, p, k), k);
    if (slot != 0) return {k, std::size_t{slot} - 1};
  }
  return {0, 0};
}

// The copy search at p over the candidate lists, for copies longer than floor (4 or more,
// below cap): starts that cannot pass floor are passed over. Returns false when the lists
// have cost too much (bounded only): the answer is then left to the suffix array.
bool search_lists(std::span<const std::uint8_t> plain, std::size_t p, std::size_t cap, std::size_t floor, bool bounded,
                  copy_match& found) {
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
  // Too costly once steps * n passes price * p^2 + allowance * n (no division per search).
  const std::size_t scaled_limit = suffix_array_steps_per_byte * p * p + step_allowance * n;
  const auto too_costly = [&] { return bounded && lists.steps * n > scaled_limit; };
  std::size_t best = floor;
  std::size_t best_start = 0;

  // The long lists begin once the walks have taken more than a step per position.
  if (!lists.long_lists && lists.steps > p + 1024) {
    static_assert(no_position == 0xffff);
    std::memset(lists.long_ends.data(), 0xff, sizeof lists.long_ends);
    lists.long_counts.fill(0);
    lists.long_lists = true;
  }
  if (lists.long_lists && cap >= long_key_length) {
    const std::uint64_t long_head = low_first_eight(bytes + p);
    const auto try_long = [&](std::size_t start) {
      ++lists.steps;
      if (low_first_eight(bytes + start) != long_head) return false;
      if (bytes[start + best] != bytes[p + best]) return false;
      ++lists.steps;  // a comparison costs about a step more
      const std::size_t length = common_length(bytes + start, bytes + p, 0, cap);
      if (length > best) {
        best = length;
        best_start = start;
      }
      return best == cap;
    };
    // Below a floor of 8: the oldest start that shares 8 bytes, if any, is the answer
    // unless a later one shares more; what it shares becomes the floor the others must
    // pass. Walked as far as the first one, the list filled as it goes.
    if (best < long_key_length) {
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
        if (join_long_list(bytes, start) == head_bucket && low_first_eight(bytes + start) == long_head) oldest = start;
      }
      if (oldest != p) {
        lists.steps += 2;
        best = common_length(bytes + oldest, bytes + p, long_key_length, cap);
        best_start = oldest;
      }
    }
    if (best >= long_key_length && best < cap) {
      // Only a start that shares best + 1 bytes counts: one that shares the 8 bytes ending
      // at byte best too. Their list, at p + offset, may well be shorter than that of p
      // (tilemaps: the first words are the common background ones, and a lookahead behind
      // a copy asks past a long floor). Both lists are filled to p + offset first.
      const std::size_t offset = best + 1 - long_key_length;
      fill_long_lists(bytes, p + offset);
      const std::size_t head_bucket = long_bucket_of(bytes, p);
      const std::size_t tail_bucket = long_bucket_of(bytes, p + offset);
      const bool by_tail = lists.long_counts[tail_bucket] < lists.long_counts[head_bucket];
      const std::size_t shift = by_tail ? offset : 0;
      const std::size_t walked = by_tail ? tail_bucket : head_bucket;
      const std::uint64_t key = low_first_eight(bytes + p + shift);
      if (lists.long_ends[walked].first != no_position) {
        // Entry t stands for the start t - shift; the list holds starts past p too.
        for (std::size_t t = lists.long_ends[walked].first;; t = lists.long_next[t]) {
          if (t >= p + shift) break;
          if (t >= shift) {
            if (shift == 0 || low_first_eight(bytes + t) == key) {
              if (try_long(t - shift)) break;
            } else {
              ++lists.steps;
            }
            if (too_costly()) return false;
          }
          if (t == lists.long_ends[walked].last) break;
        }
      }
    }
    // Past floor 7 only starts that share 8 bytes can count: the long lists are enough.
    if (best > floor || floor + 1 >= long_key_length) {
      found = best > floor ? copy_match{best, best_start} : copy_match{0, 0};
      return true;
    }
    // No start shares 8 bytes (best is still floor, below 8): the first starts of the
    // strings of 7 and 6 bytes decide; failing both, the copy is 5 bytes at most, and the
    // first start of the five-byte lists that shares them is its lowest.
    const copy_match shorter = search_short_keys(bytes, p);
    if (shorter.length != 0 || floor >= key_length) {
      found = shorter.length > floor ? shorter : copy_match{0, 0};
      return true;
    }
    cap = key_length;
  }

  std::uint32_t head;
  std::memcpy(&head, bytes + p, 4);

  // Returns true when the search is over: the start reached the cap.
  const auto try_start = [&](std::size_t start) {
    ++lists.steps;
    // Lists share buckets: a start that differs in its first five bytes is no copy at all.
    std::uint32_t start_head;
    std::memcpy(&start_head, bytes + start, 4);
    if (start_head != head || bytes[start + 4] != bytes[p + 4]) return false;
    // Only a start that agrees on byte best can be longer than best.
    if (bytes[start + best] != bytes[p + best]) return false;
    ++lists.steps;  // a comparison costs about a step more
    const std::size_t length = common_length(bytes + start, bytes + p, 0, cap);
    if (length > best) {
      best = length;
      best_start = start;
    }
    return best == cap;
  };

  if (lists.ends[bucket].first != no_position) {
    std::size_t start = lists.ends[bucket].first;
    for (;;) {
      if (try_start(start)) break;
      if (too_costly()) return false;
      if (start == lists.ends[bucket].last) break;
      start = lists.next[start];
    }
  }
  // The lists hold every start below filled; the later starts before p are added in order
  // (so every list stays oldest first) and tried as they join the list of p.
  while (best < cap && lists.filled < p) {
    const std::size_t start = lists.filled++;
    const std::size_t start_bucket = start == previous_at ? previous_bucket : bucket_of(bytes, start);
    join_list(start, start_bucket);
    if (start_bucket == bucket) {
      if (try_start(start)) break;
      if (too_costly()) return false;
    }
  }
  found = best > floor ? copy_match{best, best_start} : copy_match{0, 0};
  return true;
}

// Suffix sorting by induced sorting (SA-IS): linear in the length whatever the data.
// Every level's arrays come from one static pool, taken and given back in stack order.
// A level of length n over values 0 .. upper takes 3 * (upper + 2) + n + 1 + 4 * m entries,
// m <= n / 2 the LMS positions (no two adjacent, never the last); the level below sorts m
// names below m. The worst case over every level, plus the top level's result:
constexpr std::size_t level_need(std::size_t n, std::size_t upper) {
  if (n <= 2) return 0;
  const std::size_t m = n / 2;
  return 3 * (upper + 2) + n + 1 + 4 * m + (m == 0 ? 0 : level_need(m, m - 1));
}
constexpr std::size_t pool_size = 16 * buffer_size;
static_assert(buffer_size + level_need(buffer_size, 255) <= pool_size);
std::array<std::int32_t, pool_size> pool;

std::size_t pool_used = 0;

std::int32_t* take(std::size_t count) {
  assert(pool.size() - pool_used >= count);
  std::int32_t* const block = pool.data() + pool_used;
  pool_used += count;
  return block;
}

// The suffix types, a byte each: each level has at most half the length of the one above.
constexpr std::size_t type_need(std::size_t n) { return n <= 2 ? 0 : n + type_need(n / 2); }
std::array<std::uint8_t, 2 * buffer_size> type_pool;
static_assert(type_need(buffer_size) <= 2 * buffer_size);
std::size_t types_used = 0;

// Writes to sa the suffix array of s[0 .. n), whose values lie in 0 .. upper: the plain
// bytes themselves at the top level, names of substrings below it.
template <typename Symbol>
void induced_sort(const Symbol* s, std::size_t n, std::size_t upper, std::int32_t* sa) {
  if (n == 0) return;
  if (n == 1) {
    sa[0] = 0;
    return;
  }
  if (n == 2) {
    sa[0] = s[0] < s[1] ? 0 : 1;
    sa[1] = 1 - sa[0];
    return;
  }
  const std::size_t mark = pool_used;
  const std::size_t type_mark = types_used;
  const auto sn = static_cast<std::int32_t>(n);
  // Types: s_type[i] is 1 when the suffix at i sorts before the one at i + 1.
  assert(type_pool.size() - types_used >= n);
  std::uint8_t* const s_type = type_pool.data() + types_used;
  types_used += n;
  std::int32_t* const sum_l = take(upper + 2);
  std::int32_t* const sum_s = take(upper + 2);
  std::int32_t* const bucket = take(upper + 2);
  std::int32_t* const lms_map = take(n + 1);

  s_type[n - 1] = 0;
  for (std::size_t i = n - 1; i-- > 0;) {
    s_type[i] = s[i] == s[i + 1] ? s_type[i + 1] : static_cast<std::uint8_t>(s[i] < s[i + 1] ? 1 : 0);
  }
  std::fill_n(sum_l, upper + 2, 0);
  std::fill_n(sum_s, upper + 2, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto value = static_cast<std::size_t>(s[i]);
    if (s_type[i] == 0) {
      ++sum_s[value];
    } else {
      ++sum_l[value + 1];
    }
  }
  for (std::size_t v = 0; v <= upper; ++v) {
    sum_s[v] += sum_l[v];
    if (v < upper) sum_l[v + 1] += sum_s[v];
  }

  const auto induce = [&](const std::int32_t* lms, std::size_t count) {
    std::fill_n(sa, n, -1);
    std::copy_n(sum_s, upper + 1, bucket);
    for (std::size_t k = 0; k < count; ++k) {
      const std::int32_t d = lms[k];
      if (d == sn) continue;
      sa[bucket[s[d]]++] = d;
    }
    std::copy_n(sum_l, upper + 1, bucket);
    sa[bucket[s[n - 1]]++] = sn - 1;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t v = sa[i];
      if (v >= 1 && s_type[v - 1] == 0) sa[bucket[s[v - 1]]++] = v - 1;
    }
    std::copy_n(sum_l, upper + 1, bucket);
    for (std::size_t i = n; i-- > 0;) {
      const std::int32_t v = sa[i];
      if (v >= 1 && s_type[v - 1] == 1) sa[--bucket[s[v - 1] + 1]] = v - 1;
    }
  };

  std::fill_n(lms_map, n + 1, -1);
  std::size_t m = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (s_type[i - 1] == 0 && s_type[i] == 1) lms_map[i] = static_cast<std::int32_t>(m++);
  }
  std::int32_t* const lms = take(m);
  for (std::size_t i = 1, k = 0; i < n; ++i) {
    if (s_type[i - 1] == 0 && s_type[i] == 1) lms[k++] = static_cast<std::int32_t>(i);
  }
  induce(lms, m);

  if (m > 0) {
    std::int32_t* const sorted_lms = take(m);
    std::int32_t* const reduced = take(m);
    std::int32_t* const reduced_sa = take(m);
    for (std::size_t i = 0, k = 0; i < n; ++i) {
      if (lms_map[sa[i]] != -1) sorted_lms[k++] = sa[i];
    }
    // Name the LMS substrings in sorted order; equal substrings share a name.
    std::size_t names = 0;
    reduced[lms_map[sorted_lms[0]]] = 0;
    for (std::size_t k = 1; k < m; ++k) {
      std::int32_t left = sorted_lms[k - 1];
      std::int32_t right = sorted_lms[k];
      const std::int32_t end_left = lms_map[left] + 1 < static_cast<std::int32_t>(m) ? lms[lms_map[left] + 1] : sn;
      const std::int32_t end_right = lms_map[right] + 1 < static_cast<std::int32_t>(m) ? lms[lms_map[right] + 1] : sn;
      bool same = true;
      if (end_left - left != end_right - right) {
        same = false;
      } else {
        while (left < end_left && s[left] == s[right]) {
          ++left;
          ++right;
        }
        if (left == sn || s[left] != s[right]) same = false;
      }
      if (!same) ++names;
      reduced[lms_map[sorted_lms[k]]] = static_cast<std::int32_t>(names);
    }
    induced_sort(reduced, m, names, reduced_sa);
    for (std::size_t k = 0; k < m; ++k) sorted_lms[k] = lms[reduced_sa[k]];
    induce(sorted_lms, m);
  }
  pool_used = mark;
  types_used = type_mark;
}

void build_minima(range_minima& minima, std::size_t n, std::size_t blocks_used) {
  std::fill(minima.value.begin() + static_cast<std::ptrdiff_t>(n),
            minima.value.begin() + static_cast<std::ptrdiff_t>(blocks_used * block_size), std::uint16_t{0});
  for (std::size_t b = 0; b < blocks_used; ++b) {
    const auto first = minima.value.begin() + static_cast<std::ptrdiff_t>(b * block_size);
    minima.blocks[0][b] = *std::min_element(first, first + block_size);
  }
  for (std::size_t level = 1; level < block_levels; ++level) {
    const std::size_t half = std::size_t{1} << (level - 1);
    if (2 * half > blocks_used) break;
    for (std::size_t b = 0; b + 2 * half <= blocks_used; ++b) {
      minima.blocks[level][b] = std::min(minima.blocks[level - 1][b], minima.blocks[level - 1][b + half]);
    }
  }
}

void build_suffix_index(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  suffix_index& s = suffixes;

  pool_used = 0;
  types_used = 0;
  std::int32_t* const sorted = take(n);
  induced_sort(plain.data(), n, 255, sorted);
  pool_used = 0;
  for (std::size_t r = 0; r < n; ++r) {
    s.order[r] = static_cast<std::uint32_t>(sorted[r]);
    s.rank[s.order[r]] = static_cast<std::uint32_t>(r);
  }

  // What each suffix shares with the one sorted before it (Kasai: walking the starts in
  // text order, that length drops by at most one from one start to the next).
  std::size_t common = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = s.rank[i];
    if (r == 0) {
      common = 0;
      s.shared.value[0] = 0;
      continue;
    }
    const std::size_t j = s.order[r - 1];
    while (i + common < n && j + common < n && plain[i + common] == plain[j + common]) ++common;
    s.shared.value[r] = static_cast<std::uint16_t>(std::min(common, longest_copy));
    if (common > 0) --common;
  }
  for (std::size_t r = 0; r < n; ++r) s.start.value[r] = static_cast<std::uint16_t>(s.order[r]);
  s.blocks_used = (n + block_size - 1) / block_size;
  build_minima(s.shared, n, s.blocks_used);
  build_minima(s.start, n, s.blocks_used);

  // Nearest ranks on either side whose suffix starts earlier: one stack pass each way.
  // A stack entry holds the start in its high 16 bits and the rank in its low 16 bits.
  const auto entry = [&](std::size_t r) { return s.order[r] << 16 | static_cast<std::uint32_t>(r); };
  std::size_t top = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const std::uint32_t here = entry(r);
    while (top > 0 && s.stack[top - 1] > here) --top;
    s.before[r] = top > 0 ? s.stack[top - 1] & 0xffff : no_rank;
    s.stack[top++] = here;
  }
  top = 0;
  for (std::size_t r = n; r-- > 0;) {
    const std::uint32_t here = entry(r);
    while (top > 0 && s.stack[top - 1] > here) --top;
    s.after[r] = top > 0 ? s.stack[top - 1] & 0xffff : no_rank;
    s.stack[top++] = here;
  }
}

int floor_log2(std::size_t value) { return static_cast<int>(std::bit_width(value)) - 1; }

// The least value over ranks first .. last (first <= last).
std::uint16_t least(const range_minima& minima, std::size_t first, std::size_t last) {
  const std::size_t first_block = first / block_size;
  const std::size_t last_block = last / block_size;
  const auto values = minima.value.begin();
  if (first_block == last_block) {
    return *std::min_element(values + static_cast<std::ptrdiff_t>(first), values + static_cast<std::ptrdiff_t>(last + 1));
  }
  std::uint16_t result = std::min(
      *std::min_element(values + static_cast<std::ptrdiff_t>(first),
                        values + static_cast<std::ptrdiff_t>((first_block + 1) * block_size)),
      *std::min_element(values + static_cast<std::ptrdiff_t>(last_block * block_size),
                        values + static_cast<std::ptrdiff_t>(last + 1)));
  if (first_block + 1 < last_block) {
    const std::size_t count = last_block - first_block - 1;
    const auto level = static_cast<std::size_t>(floor_log2(count));
    const auto& table = minima.blocks[level];
    result = std::min({result, table[first_block + 1], table[last_block - (std::size_t{1} << level)]});
  }
  return result;
}

// The last rank at or before from whose shared length is below length (rank 0 always is).
std::size_t last_below(const range_minima& shared, std::size_t from, std::size_t length) {
  std::size_t r = from;
  for (;;) {
    if (shared.value[r] < length) return r;
    if (r % block_size == 0) break;
    --r;
  }
  // r starts block b, which holds nothing below: step back over whole blocks.
  std::size_t b = r / block_size - 1;  // rank 0 holds 0, so block 0 never gets here
  for (int level = block_levels - 1; level >= 0; --level) {
    const std::size_t span = std::size_t{1} << level;
    if (b + 1 >= span && shared.blocks[static_cast<std::size_t>(level)][b + 1 - span] >= length) b -= span;
  }
  for (r = b * block_size + block_size - 1;; --r) {
    if (shared.value[r] < length) return r;
  }
}

// The first rank after from whose shared length is below length; the zeros that pad the
// last block stand for the end.
std::size_t next_below(const range_minima& shared, std::size_t blocks_used, std::size_t from, std::size_t length) {
  std::size_t r = from + 1;
  for (; r % block_size != 0; ++r) {
    if (shared.value[r] < length) return r;
  }
  std::size_t b = r / block_size;
  if (b == blocks_used) return r;
  for (int level = block_levels - 1; level >= 0; --level) {
    const std::size_t span = std::size_t{1} << level;
    if (b + span < blocks_used && shared.blocks[static_cast<std::size_t>(level)][b] >= length) b += span;
  }
  // Block b holds a value below length, or is the last one, which ends in padding... or
  // ends exactly at the end of the data: then the end itself.
  for (r = b * block_size; r < (b + 1) * block_size; ++r) {
    if (shared.value[r] < length) return r;
  }
  return r;
}

copy_match search_suffixes(std::size_t n, std::size_t p, std::size_t floor) {
  const suffix_index& s = suffixes;
  const std::size_t r = s.rank[p];
  std::size_t length = 0;
  if (s.before[r] != no_rank) length = least(s.shared, s.before[r] + 1, r);
  if (s.after[r] != no_rank) length = std::max<std::size_t>(length, least(s.shared, r + 1, s.after[r]));
  // Shared lengths are capped at 1023 already, and no earlier suffix shares more than n - p.
  // A copy no longer than floor is no answer: the lowest start need not be found.
  if (length < shortest_copy || length <= floor) return {0, 0};
  // Every rank around r that shares at least length bytes with p; the lowest start among
  // them lies before p, since the nearest earlier suffix is one of them.
  const std::size_t first = last_below(s.shared, r, length);
  const std::size_t last = std::min(next_below(s.shared, s.blocks_used, r, length), n) - 1;
  return {length, least(s.start, first, last)};
}

// The open search: its plain bytes and index, and whether the suffix array is built.
struct open_search {
  std::span<const std::uint8_t> plain;
  match_index index;
  bool suffixes_ready;
  std::size_t last_asked;  // positions asked never decrease
};

open_search search;

}  // namespace

void open_match_search(std::span<const std::uint8_t> plain, match_index index) {
  assert(plain.size() <= buffer_size);
  reset_lists();
  reset_filter();
  search = {plain, index, false, 0};
}

void close_match_search() { clear_filter(search.plain.data()); }

copy_match find_longest_copy(std::size_t p, std::size_t floor) {
#if !defined(NDEBUG)
  assert(p >= search.last_asked);
  search.last_asked = p;
#endif
  const std::span<const std::uint8_t> plain = search.plain;
  const std::size_t n = plain.size();
  if (p == 0 || p >= n || n - p < shortest_copy) return {0, 0};
  const std::size_t cap = std::min(longest_copy, n - p);
  if (floor >= cap) return {0, 0};
  if (!search.suffixes_ready && search.index != match_index::suffix_array) {
    copy_match found{0, 0};
    if (search_lists(plain, p, cap, floor, search.index == match_index::adaptive, found)) return found;
  }
  if (!search.suffixes_ready) {
    build_suffix_index(plain);
    search.suffixes_ready = true;
  }
  const copy_match found = search_suffixes(n, p, floor);
  return found.length > floor ? found : copy_match{0, 0};
}

std::size_t first_possible_copy(std::size_t from, std::size_t end) {
#if !defined(NDEBUG)
  assert(from >= search.last_asked && end >= from);
  search.last_asked = from;
#endif
  const std::uint8_t* const bytes = search.plain.data();
  const std::size_t n = search.plain.size();
  // Positions with 5 bytes from them on; 0 has no start before it.
  const std::size_t last = n < key_length ? 0 : std::min(end, n - key_length + 1);
  std::size_t q = std::max(from, std::size_t{1});
  if (q >= last) return end;
  // A start joins the filter before the position after it is asked about, and the
  // candidate lists too when they hold every start before it: its list is the filter
  // hash's high bits, so no search hashes it again.
  const auto take_in = [&](std::size_t start, std::size_t start_hash) {
    filter.words[start_hash / 64] |= std::uint64_t{1} << (start_hash % 64);
    if (lists.filled == start) {
      join_list(start, start_hash >> (filter_bits - hash_bits));
      lists.filled = start + 1;
    }
  };
  // Most often the last position asked about is the one just before.
  if (filter.filled + 1 == q && filter.asked_at + 1 == q) {
    take_in(q - 1, filter.asked_hash);
    filter.filled = q;
  }
  std::size_t h = fill_filter(bytes, q);
  for (;;) {
    if (filter_has(h)) break;
    if (q + 1 == last) {
      q = end;
      break;
    }
    take_in(q, h);
    ++q;
    h = filter_hash(bytes, q);
  }
  // Every start below the last position asked about is in the filter; its hash is kept.
  const std::size_t asked = q == end ? last - 1 : q;
  filter.filled = asked;
  filter.asked_at = asked;
  filter.asked_hash = h;
#if !defined(NDEBUG)
  search.last_asked = asked;
#endif
  return q;
}

bool no_copy_can_start(std::size_t p) { return first_possible_copy(p, p + 1) != p; }

std::size_t no_copy_test_lag(std::size_t p) { return p > filter.filled ? p - filter.filled : 0; }

void sort_suffixes(std::span<const std::uint8_t> plain, std::span<std::int32_t> order) {
  assert(order.size() == plain.size() && plain.size() <= buffer_size);
  pool_used = 0;
  types_used = 0;
  induced_sort(plain.data(), plain.size(), 255, order.data());
}

}  // namespace cartpack
