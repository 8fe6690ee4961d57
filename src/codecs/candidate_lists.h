// The copy search's candidate lists: every earlier start, oldest first, in lists keyed on
// the hash of its first five bytes, linked and filled only as far as a search needs; once
// the walks cost enough, all of them sorted into one array, where a search that knows a
// best length may go over to another list that must hold every start that could still
// beat it, whichever holds fewer. Internal to the codecs: not an installed header.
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

// One list's oldest and newest start side by side: one memory access for both.
struct list_ends {
  std::uint16_t first;
  std::uint16_t last;
};

struct candidate_lists {
  std::array<list_ends, bucket_count> ends;
  std::array<std::uint16_t, buffer_size> next;  // the next later start in its list, below the list's last
  std::size_t filled;  // every start below this is in its list
  std::size_t steps;   // starts walked since the search began
  std::size_t searches;  // searches over the linked lists
  std::size_t unsorted_until;  // too few lists to sort when last counted: not counted again below this filled
  std::size_t sort_weighed_past;  // sorting is weighed again once steps pass this (0 once sorted)
  // The list of the position after the last one searched, worked out ahead.
  std::size_t ahead_at;
  std::size_t ahead_bucket;
  // Once the walks cost more than sorting would, every start of the input is sorted by
  // its list, each list oldest first in one run of an array: the part of a list below any
  // y is then a run from the list's beginning up to y's own entry, walked without a link
  // to follow, and a search goes over to whichever list holds the fewest starts that could
  // still beat its best. sorted says the search has (filled is then the input's count of
  // starts: no start joins a linked list any more).
  bool sorted;
  std::array<std::uint16_t, buffer_size> sorted_starts;  // the starts, list by list
  std::array<std::uint16_t, buffer_size> entry_of;       // where each start stands in sorted_starts
  std::array<std::uint16_t, buffer_size> list_begin_of;  // where the list of each start begins there
  std::array<std::uint16_t, bucket_count> list_begin;    // where each list begins there
};

// Adds start, the newest of all, to the end of its five-byte list.
inline void join_list(candidate_lists& lists, std::size_t start, std::size_t bucket) {
  list_ends& ends = lists.ends[bucket];
  const auto position = static_cast<std::uint16_t>(start);
  if (ends.first == no_position) {
    ends = {position, position};
    return;
  }
  lists.next[ends.last] = position;
  ends.last = position;
}

// Empties the five-byte lists and forgets the rest: whatever the tables held before, the
// search reads only what it writes from now on.
void reset_lists(candidate_lists& lists);

// The copy search at p over the lists, for copies longer than floor (4 or more, below cap):
// starts that cannot pass floor are passed over. found is the longest copy from the lowest
// start, or {0, 0}. Gives up, returning false, once lists.steps passes step_limit (SIZE_MAX:
// never). Searches come at positions that never decrease.
bool search_lists(candidate_lists& lists, std::span<const std::uint8_t> plain, std::size_t p, std::size_t cap,
                  std::size_t floor, std::size_t step_limit, copy_match& found);

}  // namespace cartpack
