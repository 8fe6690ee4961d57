// Suffix sorting by induced sorting, after Nong, Zhang and Chan, "Two Efficient Algorithms
// for Linear Time Suffix Array Construction" (IEEE Transactions on Computers 60(10), 2011).
//
// A position is S when its suffix sorts before the suffix at the next position, L when
// after; an empty suffix past the end, smaller than every other, makes the last position
// L. A leftmost S position (LMS: an S whose left neighbour is L) starts an LMS substring
// that runs to the next LMS position, or to the end. Suffixes sharing a first symbol form
// a bucket, its L suffixes ahead of its S ones. Once the LMS suffixes sit at the tails of
// their buckets in the right order, one pass left to right puts every L suffix in place
// (each is induced from the suffix one to its right, already placed), and one pass right
// to left every S suffix. So a level
//   1. seeds the LMS positions in any order and induces: the LMS substrings come out sorted;
//   2. names each LMS substring by its rank, equal ones alike;
//   3. sorts the string of names (one per LMS position, in text order) the same way when
//      names repeat, or reads its order straight off the names when they do not;
//   4. seeds the LMS suffixes in that order and induces the whole suffix array.
// The level below works in the result array of the level above: its string of names at
// the tail, its own result at the head (there are at most half as many LMS positions as
// symbols, no two side by side).
#include "codecs/suffix_sort.h"

#include <algorithm>
#include <cassert>

namespace cartpack {
namespace {

constexpr std::uint8_t l_type = 0;
constexpr std::uint8_t s_type = 1;
constexpr std::int32_t empty_slot = -1;

// What one level sorts: length symbols, each below value_count, and its room.
template <typename Symbol>
struct sort_level {
  const Symbol* text;
  std::size_t length;
  std::size_t value_count;
  std::int32_t* result;
  std::uint8_t* types;   // length of them
  std::int32_t* counts;  // value_count of them: how often each value occurs
  std::int32_t* slots;   // value_count of them: the next free slot of each bucket in a pass
};

// The passes below test types and LMS starts that fall as good as at random, so they
// choose with arithmetic instead of branches; a slot not taken is written to a spare one.

template <typename Symbol>
void classify(const sort_level<Symbol>& level) {
  const Symbol* const text = level.text;
  std::size_t i = level.length - 1;
  std::uint8_t type = l_type;
  level.types[i] = type;
  while (i-- > 0) {
    const bool smaller = text[i] < text[i + 1];
    const bool same = text[i] == text[i + 1];
    type = static_cast<std::uint8_t>(smaller | (same & (type == s_type)));
    level.types[i] = type;
  }
}

// Whether position i starts an LMS substring (an S position after an L one); i > 0.
bool starts_lms(const std::uint8_t* types, std::size_t i) { return types[i] > types[i - 1]; }

template <typename Symbol>
void count_values(const sort_level<Symbol>& level) {
  std::fill_n(level.counts, level.value_count, 0);
  for (std::size_t i = 0; i < level.length; ++i) ++level.counts[level.text[i]];
}

// slots[v]: the first slot of bucket v.
template <typename Symbol>
void point_at_heads(const sort_level<Symbol>& level) {
  std::int32_t sum = 0;
  for (std::size_t v = 0; v < level.value_count; ++v) {
    level.slots[v] = sum;
    sum += level.counts[v];
  }
}

// slots[v]: one past the last slot of bucket v.
template <typename Symbol>
void point_past_tails(const sort_level<Symbol>& level) {
  std::int32_t sum = 0;
  for (std::size_t v = 0; v < level.value_count; ++v) {
    sum += level.counts[v];
    level.slots[v] = sum;
  }
}

// From LMS positions seeded at the tails of their buckets: every L suffix from the bucket
// heads, then every S suffix from the tails. The seeds of the right order give the suffix
// array; seeds of any order still give the LMS substrings in order.
template <typename Symbol>
void induce(const sort_level<Symbol>& level) {
  const Symbol* const text = level.text;
  const std::uint8_t* const types = level.types;
  std::int32_t* const result = level.result;
  std::int32_t* const slots = level.slots;
  const std::size_t n = level.length;
  std::int32_t spare = 0;

  point_at_heads(level);
  // The empty suffix sorts first of all; the last position, before it, is L.
  result[slots[text[n - 1]]++] = static_cast<std::int32_t>(n - 1);
  for (std::size_t r = 0; r < n; ++r) {
    // Only L suffixes and LMS seeds are in place yet, and before an LMS position lies an
    // L one: the suffix before is L exactly when its symbol is not the smaller.
    const std::int32_t here = result[r];
    const std::size_t after = here > 0 ? static_cast<std::size_t>(here) : 1;
    const std::size_t before = after - 1;
    const auto value = text[before];
    const bool take = (here > 0) & (value >= text[after]);
    const std::int32_t slot = slots[value];
    *(take ? result + slot : &spare) = static_cast<std::int32_t>(before);
    slots[value] = slot + take;
  }
  point_past_tails(level);
  for (std::size_t r = n; r-- > 0;) {
    const std::int32_t here = result[r];
    const std::size_t before = here > 0 ? static_cast<std::size_t>(here - 1) : 0;
    const bool take = (here > 0) & (types[before] == s_type);
    const auto value = text[before];
    const std::int32_t slot = slots[value] - take;
    *(take ? result + slot : &spare) = static_cast<std::int32_t>(before);
    slots[value] = slot;
  }
}

// Whether the LMS substrings at a and b hold the same symbols of the same types. Only the
// last one reaches the end, so one that does equals no other.
template <typename Symbol>
bool same_lms_substring(const sort_level<Symbol>& level, std::size_t a, std::size_t b) {
  const Symbol* const text = level.text;
  const std::uint8_t* const types = level.types;
  for (std::size_t d = 0;; ++d) {
    if (a + d == level.length || b + d == level.length) return false;
    if (text[a + d] != text[b + d] || types[a + d] != types[b + d]) return false;
    // Types agree here and one before: both substrings end here, or neither does.
    if (d > 0 && starts_lms(types, a + d)) return true;
  }
}

template <typename Symbol>
void sort_suffixes_of(const sort_level<Symbol>& level) {
  const std::size_t n = level.length;
  std::int32_t* const result = level.result;
  if (n <= 1) {
    if (n == 1) result[0] = 0;
    return;
  }
  const Symbol* const text = level.text;
  std::int32_t spare = 0;
  classify(level);
  count_values(level);

  // 1. The LMS substrings in order.
  std::fill_n(result, n, empty_slot);
  point_past_tails(level);
  std::size_t lms_count = 0;
  for (std::size_t i = 1; i < n; ++i) {
    const bool lms = starts_lms(level.types, i);
    const auto value = text[i];
    const std::int32_t slot = level.slots[value] - lms;
    *(lms ? result + slot : &spare) = static_cast<std::int32_t>(i);
    level.slots[value] = slot;
    lms_count += lms;
  }
  induce(level);
  if (lms_count == 0) return;  // no S suffix: the pass from the empty suffix placed every L one

  // 2. Their names. The sorted LMS positions move to the head; each one's name goes to
  // slot lms_count + position / 2 (distinct, as no two LMS positions are adjacent), and
  // then, in text order, to the tail.
  std::size_t kept = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const std::int32_t start = result[r];
    result[kept] = start;
    kept += start > 0 && starts_lms(level.types, static_cast<std::size_t>(start));
  }
  assert(kept == lms_count && 2 * lms_count <= n);
  std::fill(result + lms_count, result + n, empty_slot);
  std::int32_t names = 0;
  for (std::size_t k = 0; k < lms_count; ++k) {
    const auto start = static_cast<std::size_t>(result[k]);
    if (k == 0 || !same_lms_substring(level, static_cast<std::size_t>(result[k - 1]), start)) ++names;
    result[lms_count + start / 2] = names - 1;
  }
  std::int32_t* const reduced = result + n - lms_count;
  for (std::size_t from = n, to = n; from-- > lms_count;) {
    if (result[from] != empty_slot) result[--to] = result[from];
  }

  // 3. The order of the LMS suffixes, as indexes into the string of names.
  const auto name_count = static_cast<std::size_t>(names);
  if (name_count < lms_count) {
    sort_suffixes_of(sort_level<std::int32_t>{reduced, lms_count, name_count, result, level.types + n,
                                              level.counts + level.value_count, level.slots});
  } else {
    for (std::size_t k = 0; k < lms_count; ++k) result[reduced[k]] = static_cast<std::int32_t>(k);
  }

  // 4. The LMS suffixes in that order, seeded from the back so none is overwritten before
  // it moves (each lands at or after its own slot), then the whole array induced.
  for (std::size_t i = 1, k = 0; i < n; ++i) {
    if (starts_lms(level.types, i)) reduced[k++] = static_cast<std::int32_t>(i);
  }
  for (std::size_t k = 0; k < lms_count; ++k) result[k] = reduced[result[k]];
  std::fill(result + lms_count, result + n, empty_slot);
  point_past_tails(level);
  for (std::size_t k = lms_count; k-- > 0;) {
    const std::int32_t start = result[k];
    result[k] = empty_slot;
    result[--level.slots[text[start]]] = start;
  }
  induce(level);
}

}  // namespace

void sort_suffixes(std::span<const std::uint8_t> plain, std::span<std::int32_t> order, suffix_sort_area& area) {
  assert(order.size() == plain.size() && plain.size() <= buffer_size);
  sort_suffixes_of(sort_level<std::uint8_t>{plain.data(), plain.size(), 256, order.data(), area.types.data(),
                                            area.counts.data(), area.slots.data()});
}

}  // namespace cartpack
