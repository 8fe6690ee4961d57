// The copy search's candidate lists: every earlier start, oldest first, in lists keyed on
// its first five bytes, and once those grow long on its first eight; beside them, the first
// start of every string of 6 and of 7 bytes. All are filled only as far as a search needs.
// Internal to the codecs: not an installed header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/codec.h"
#include "codecs/key_filter.h"
#include "codecs/copy_match.h"

namespace cartpack {

constexpr int hash_bits = 14;
constexpr std::size_t bucket_count = std::size_t{1} << hash_bits;
constexpr std::uint16_t no_position = 0xffff;  // no start is that late: a start needs 5 bytes from it on

// A start's five-byte list: the top bits of the filter's own hash, so a start the filter
// hashed joins its list without hashing it again.
static_assert(filter_bits >= hash_bits);
inline std::size_t bucket_of(const std::uint8_t* plain, std::size_t x) {
  return static_cast<std::size_t>(scrambled_key(plain, x) >> (64 - hash_bits));
}
inline std::size_t bucket_of_filter_hash(std::size_t h) { return h >> (filter_bits - hash_bits); }

// The oldest and newest start of one list side by side: one memory access for both.
struct list_ends {
  std::uint16_t first;
  std::uint16_t last;
};

// The first start of each string of 6 and of 7 bytes, by open addressing on the string:
// start + 1, 0 free. 64K starts in 128K slots each (256 KiB a table).
constexpr std::size_t short_key_lengths = 2;  // 7, 6
constexpr int short_bits = 17;

struct candidate_lists {
  std::array<list_ends, bucket_count> ends;
  std::array<std::uint16_t, buffer_size> next;
  std::size_t filled;  // every start below this is in its list
  std::size_t steps;   // starts walked since the search began
  // Buckets already worked out: that of the last search and that of the one after it.
  std::size_t searched_at;
  std::size_t searched_bucket;
  std::size_t ahead_at;
  std::size_t ahead_bucket;
  // Lists keyed on the first eight bytes, for data where the five-byte lists grow long:
  // every start that shares 8 bytes or more with p is in the list of p, so when one of
  // them does, that shorter list alone gives the answer. Begun (emptied) the first time
  // the lists cost enough, and filled only as far as a search needs, like the others.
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
  // five-byte list that shares 5 bytes. Emptied when first needed.
  std::array<std::array<std::uint16_t, std::size_t{1} << short_bits>, short_key_lengths> first_starts;
  std::size_t short_filled;
};

// Adds start, the newest of all, to the end of the list of those ends and links.
inline void append(list_ends& ends, std::array<std::uint16_t, buffer_size>& next, std::size_t start) {
  const auto position = static_cast<std::uint16_t>(start);
  if (ends.first == no_position) {
    ends.first = position;
  } else {
    next[ends.last] = position;
  }
  ends.last = position;
}

// Adds start, the newest of all, to the end of its five-byte list.
inline void join_list(candidate_lists& lists, std::size_t start, std::size_t bucket) {
  append(lists.ends[bucket], lists.next, start);
}

// Empties the five-byte lists and forgets the rest: whatever the tables held before, the
// search reads only what it wrote since.
void reset_lists(candidate_lists& lists);

// The copy search at p over the lists, for copies longer than floor (4 or more, below cap):
// starts that cannot pass floor are passed over. found is the longest copy from the lowest
// start, or {0, 0}. Gives up, returning false, once lists.steps * plain.size() passes budget
// (SIZE_MAX: never). Searches come at positions that never decrease.
bool search_lists(candidate_lists& lists, std::span<const std::uint8_t> plain, std::size_t p, std::size_t cap,
                  std::size_t floor, std::size_t budget, copy_match& found);

}  // namespace cartpack
