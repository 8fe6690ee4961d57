// The default format's copy search: which of its structures answers, over tables in the
// caller's workspace reset at each open. Every structure answers exactly as trying every earlier start
// would. On noise the bit filter answers most positions before either index is asked; the
// candidate lists answer the rest until their walks cost more than building the suffix
// array would (few distinct byte strings: two letters), and the suffix array takes over for the
// rest of the input.
#include "codecs/match_search.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "cartpack/codec.h"
#include "codecs/candidate_lists.h"
#include "codecs/key_filter.h"
#include "codecs/suffix_index.h"
#include "codecs/workspace.h"

namespace cartpack {
namespace {

// The lists cost a step per start walked; building the suffix array costs about as much
// as this many steps per plain byte. Where few strings make up the input (two letters)
// lists grow with the position and the steps of a whole input with the square of the
// length; where copies are long (tiles) the parse jumps over most positions and the steps
// grow little faster than the length. Once the steps walked by position p, scaled by
// (n / p)^1.5 between the two, would pass that price (after a start-up allowance), the
// rest of the input goes to the suffix array.
constexpr double suffix_array_steps_per_byte = 20;
constexpr std::size_t step_allowance = 8192;

}  // namespace

static_assert(fits_after<match_tables>(0, copy_search_workspace), "the copy search's tables do not fit");

match_search::match_search(encoder_workspace& work, std::span<const std::uint8_t> plain_bytes, match_index chosen)
    : tables(tables_at<match_tables>(work, 0)), plain(plain_bytes), index(chosen) {
  if (index == match_index::adaptive) {
    step_limit = step_allowance;
    limit_weighed_past = step_limit / 2;
  }
  assert(plain.size() <= buffer_size);
  // Another encoder's tables were here: the filter's bits start clear only once cleared.
  if (work.resting_layout != layout_copy_search) {
    tables.filter.words.fill(0);
    work.resting_layout = layout_copy_search;
  }
  reset_lists(tables.lists);
  reset_filter(tables.filter);
}

match_search::~match_search() { clear_filter(tables.filter, plain); }

copy_match match_search::find_longest_copy(std::size_t p, std::size_t floor) {
#if !defined(NDEBUG)
  assert(p >= last_asked);
  last_asked = p;
#endif
  const std::size_t n = plain.size();
  if (p == 0 || p >= n || n - p < shortest_copy) return {0, 0};
  const std::size_t cap = std::min(longest_copy, n - p);
  if (floor >= cap) return {0, 0};
  if (!suffixes_ready && index != match_index::suffix_array) {
    // The steps allowed grow with p: worked out again only every so many positions, from
    // the last multiple of that below p (a little less than at p itself), and only once
    // the steps come near those allowed so far.
    if (tables.lists.steps > limit_weighed_past && p >= limit_from + limit_span) {
      limit_from = p - p % limit_span;
      const double share = static_cast<double>(limit_from) / static_cast<double>(n);
      step_limit = static_cast<std::size_t>(suffix_array_steps_per_byte * static_cast<double>(n) * share *
                                            std::sqrt(share)) +
                   step_allowance;
      limit_weighed_past = step_limit / 2;
    }
    copy_match found{0, 0};
    if (search_lists(tables.lists, plain, p, cap, floor, step_limit, found)) return found;
  }
  if (!suffixes_ready) {
    build_suffix_index(tables.suffixes, plain);
    suffixes_ready = true;
  }
  const copy_match found = search_suffixes(tables.suffixes, n, p, floor);
  return found.length > floor ? found : copy_match{0, 0};
}

std::size_t match_search::first_possible_copy(std::size_t from, std::size_t end) {
#if !defined(NDEBUG)
  assert(from >= last_asked && end >= from);
  last_asked = from;
#endif
  const std::size_t q = first_unfiltered(tables.filter, tables.lists, plain, from, end);
#if !defined(NDEBUG)
  if (tables.filter.asked_at != SIZE_MAX) last_asked = std::max(last_asked, tables.filter.asked_at);
#endif
  return q;
}

bool match_search::no_copy_can_start(std::size_t p) { return first_possible_copy(p, p + 1) != p; }

std::size_t match_search::no_copy_test_lag(std::size_t p) const {
  return p > tables.filter.filled ? p - tables.filter.filled : 0;
}

}  // namespace cartpack
