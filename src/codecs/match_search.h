// The default format's copy search: the longest earlier copy at a position, exact, over
// indexes held in the caller's workspace. Any parse of the format (the greedy encoder, an
// optimal one) opens a search over its plain bytes, asks at the positions it wants, and
// lets it go. Its parts: a bit filter that rules positions out (key_filter.*), candidate
// lists (candidate_lists.*), a suffix array index (suffix_index.*, suffix_sort.*), and the
// choice between them here. Internal to the codecs: not an installed header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codecs/candidate_lists.h"
#include "cartpack/codec.h"
#include "codecs/copy_match.h"
#include "codecs/key_filter.h"
#include "codecs/suffix_index.h"

namespace cartpack {

// The search's tables, at the start of the workspace. Between searches the filter's bits
// are clear (the workspace's resting layout says so); the rest is rewritten by each search.
struct match_tables {
  key_filter filter;
  candidate_lists lists;
  suffix_index suffixes;
};

// One search over plain (at most buffer_size bytes): constructing it opens the search in
// work's tables, forgetting everything an earlier one left; destroying it clears what it
// set there. plain and work belong to the search for its whole life: plain stays unchanged
// and work serves nothing else until it is gone.
class match_search {
 public:
  match_search(encoder_workspace& work, std::span<const std::uint8_t> plain, match_index index = match_index::adaptive);
  ~match_search();
  match_search(const match_search&) = delete;
  match_search& operator=(const match_search&) = delete;

  // The longest copy at p from a start before p, at most longest_copy bytes and at most
  // plain.size() - p, the lowest start among equally long ones; {0, 0} when it is shorter
  // than shortest_copy or not longer than floor. A shorter copy from the returned start
  // (down to shortest_copy) is just as valid. p == 0, and p with fewer than 5 bytes from it
  // on, give {0, 0}.
  // floor (4 or more) lets the search pass over starts that cannot beat it: only a result
  // of floor + 1 bytes or more is exact then, a shorter one reads as none.
  // Positions asked here and in no_copy_can_start never decrease within one search: any p
  // from 0 to plain.size() - 1, in increasing order, one or more times each, is fine;
  // positions may also be skipped (a parse that jumps over a copy).
  copy_match find_longest_copy(std::size_t p, std::size_t floor = shortest_copy - 1);

  // True only when no earlier start shares the 5 bytes at p, so no copy of shortest_copy or
  // more starts there (false says nothing: ask find_longest_copy). Same order rule as
  // find_longest_copy; see first_possible_copy for its cost.
  bool no_copy_can_start(std::size_t p);

  // The first position q in from .. end - 1 at which no_copy_can_start(q) would be false,
  // or end when there is none: no copy of shortest_copy or more starts anywhere from from to
  // the result. A bit test per position, in one tight loop; the first call after a jump
  // takes in every start passed over first (see no_copy_test_lag). Counts as asking at
  // every position up to the result (or the last one below end with 5 bytes from it on).
  std::size_t first_possible_copy(std::size_t from, std::size_t end);

  // How many starts before p no_copy_can_start has yet to take in: what asking it at p costs
  // first, in hash steps. A parse coming out of a long copy may ask find_longest_copy
  // directly for a few positions instead.
  std::size_t no_copy_test_lag(std::size_t p) const;

 private:
  match_tables& tables;
  std::span<const std::uint8_t> plain;
  match_index index;
  bool suffixes_ready = false;
  // The lists give way to the suffix array past this many steps (adaptive index only),
  // as worked out at limit_from; see match_search.cpp.
  std::size_t step_limit = SIZE_MAX;
  std::size_t limit_from = 0;
  std::size_t limit_weighed_past = SIZE_MAX;  // half the limit: past these steps it is worked out again
  static constexpr std::size_t limit_span = 1024;
  [[maybe_unused]] std::size_t last_asked = 0;  // positions asked never decrease (checked in debug builds)
};

// A stretch of literals in a parse that takes a copy wherever one starts: from p, where no
// copy starts (search.find_longest_copy(p) found none), every position up to end is a literal for
// want of a copy, and next is search.find_longest_copy(end). The stretch stops where a copy may
// start, where may_begin_token(x) says another token of the format might begin at x (asked
// only where stretch_lookahead bytes follow x), or where fewer than those bytes are left.
// It takes in the positions in the order the search asks them most cheaply: after a long
// copy the filter lags, so a short stretch (a changed byte in a repeat) searches directly,
// and the filter catches up once the stretch goes on; the bytes are measured for other
// tokens a chunk ahead, the chunk growing as the stretch goes on, and the filter answers
// up to the first position where one may begin.
struct literal_stretch {
  std::size_t end;
  copy_match next;
};
constexpr std::size_t stretch_lookahead = 8;

template <typename token_test>
literal_stretch pass_literal_stretch(match_search& search, std::span<const std::uint8_t> plain, std::size_t p,
                                     token_test may_begin_token) {
  // Literals in a row searched without the filter before it catches up.
  constexpr std::size_t direct_searches = 32;
  // Positions measured ahead at once: few at first, where a copy most often comes soon.
  constexpr std::size_t first_chunk = 8;
  constexpr std::size_t last_chunk = 64;
  const std::size_t n = plain.size();
  copy_match next{0, 0};
  bool token_ahead = false;
  if (search.no_copy_test_lag(p) > direct_searches) {
    for (std::size_t direct = 0; direct < direct_searches && next.length == 0 && n - p >= stretch_lookahead;
         ++direct) {
      token_ahead = may_begin_token(p);
      if (token_ahead) break;
      next = search.find_longest_copy(p + 1);
      ++p;
    }
  }
  std::size_t chunk = first_chunk;
  std::size_t stop = p;   // no other token begins at p .. stop - 1
  std::size_t limit = p;  // measured up to here: below it, one may begin at stop
  while (!token_ahead && next.length == 0 && n - p >= stretch_lookahead) {
    if (stop == limit) {
      limit = std::min(n - stretch_lookahead + 1, stop + chunk);
      while (stop < limit && !may_begin_token(stop)) ++stop;
      chunk = std::min(2 * chunk, last_chunk);
    }
    const std::size_t q = search.first_possible_copy(p + 1, stop + 1);
    if (q <= stop) {
      next = search.find_longest_copy(q);
      p = q;
      continue;
    }
    p = stop;
    token_ahead = stop < limit;
  }
  return {p, next};
}

}  // namespace cartpack
