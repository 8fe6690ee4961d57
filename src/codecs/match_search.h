// The default format's copy search: the longest earlier copy at a position, exact, over
// indexes held in fixed static tables. Any parse of the format (the greedy encoder, an
// optimal one) opens a search over its plain bytes, asks at the positions it wants, and
// closes it. Internal to the codecs: not an installed header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cartpack {

// The copy token's bounds: its count field holds at most 1023, and a copy shorter than 5
// bytes never pays for its 4 token bytes.
constexpr std::size_t shortest_copy = 5;
constexpr std::size_t longest_copy = 1023;

// A copy of plain[start .. start + length) to the position asked about; start lies before
// that position (the copy may run into the bytes it produces). length 0: no copy.
struct copy_match {
  std::size_t length;
  std::size_t start;
};

// Which exact index answers the searches. adaptive begins on candidate lists and moves to
// a suffix array once the lists cost more than building it; the others are held to one
// index so tests can check each. Every index gives the same answers.
enum class match_index { adaptive, candidate_lists, suffix_array };

// Opens a search over plain (at most buffer_size bytes), forgetting everything an earlier
// search left. plain must stay unchanged until close_match_search.
void open_match_search(std::span<const std::uint8_t> plain, match_index index = match_index::adaptive);

// Clears what the search set in its tables (the next open relies on it). Call it once for
// every open, before the next open.
void close_match_search();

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
std::size_t no_copy_test_lag(std::size_t p);

// Writes to order the starts of every suffix of plain in sorted order (a suffix that is a
// prefix of another sorts first); order.size() == plain.size() <= buffer_size. The suffix
// array index is built on it; exposed so tests can hold it against a plain sort.
void sort_suffixes(std::span<const std::uint8_t> plain, std::span<std::int32_t> order);

}  // namespace cartpack
