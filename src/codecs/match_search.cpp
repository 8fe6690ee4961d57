// The default format's copy search: which of its structures answers, held in fixed static
// tables reset at each open. Every structure answers exactly as trying every earlier start
// would. On noise the bit filter answers most positions before either index is asked; the
// candidate lists answer the rest until their walks cost more than building the suffix
// array would (few distinct byte strings, tiles), and the suffix array takes over for the
// rest of the input.
#include "codecs/match_search.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "codecs/candidate_lists.h"
#include "codecs/codec.h"
#include "codecs/key_filter.h"
#include "codecs/suffix_index.h"

namespace cartpack {
namespace {

// The lists cost a step per start walked; building the suffix array costs about as much
// as this many steps per plain byte. Lists grow with the position, so the steps of a
// whole input grow with the square of the length: once the steps walked by position p,
// scaled by (n / p)^2, would pass that price (after a start-up allowance), the rest of
// the input goes to the suffix array.
constexpr std::size_t suffix_array_steps_per_byte = 20;
constexpr std::size_t step_allowance = 8192;

key_filter filter;
candidate_lists lists;
suffix_index suffixes;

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
  reset_lists(lists);
  reset_filter(filter);
  search = {plain, index, false, 0};
}

void close_match_search() { clear_filter(filter, search.plain); }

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
    // Too costly once steps * n passes price * p^2 + allowance * n (no division per search).
    const std::size_t budget = search.index == match_index::adaptive
                                   ? suffix_array_steps_per_byte * p * p + step_allowance * n
                                   : SIZE_MAX;
    copy_match found{0, 0};
    if (search_lists(lists, plain, p, cap, floor, budget, found)) return found;
  }
  if (!search.suffixes_ready) {
    build_suffix_index(suffixes, plain);
    search.suffixes_ready = true;
  }
  const copy_match found = search_suffixes(suffixes, n, p, floor);
  return found.length > floor ? found : copy_match{0, 0};
}

std::size_t first_possible_copy(std::size_t from, std::size_t end) {
#if !defined(NDEBUG)
  assert(from >= search.last_asked && end >= from);
  search.last_asked = from;
#endif
  const std::size_t q = first_unfiltered(filter, lists, search.plain, from, end);
#if !defined(NDEBUG)
  if (filter.asked_at != SIZE_MAX) search.last_asked = std::max(search.last_asked, filter.asked_at);
#endif
  return q;
}

bool no_copy_can_start(std::size_t p) { return first_possible_copy(p, p + 1) != p; }

std::size_t no_copy_test_lag(std::size_t p) { return p > filter.filled ? p - filter.filled : 0; }

}  // namespace cartpack
