// Suffix sorting by induced sorting (SA-IS): the suffixes that start a run of smaller ones
// (the leftmost smaller, "LMS" suffixes) are sorted first, through a text of their names one
// level down where names repeat, and induce the order of all the others. Then what each
// suffix shares with the one ranked before it, in one pass over the text (it shrinks by at
// most one a step), and range minima over those counts: each block of 32 ranks holds its
// minima from its start and to its end, and a table holds the minima over runs of 2^k blocks.
#include "codecs/lz_suffix.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "codecs/lz_family_table.h"

namespace cartpack {
namespace {

using index_t = std::int32_t;

// Scratch taken from the front, given back in the reverse order.
struct scratch_stack {
  std::span<index_t> numbers;
  std::span<std::uint8_t> flags;
  std::size_t numbers_used = 0;
  std::size_t flags_used = 0;

  std::span<index_t> take_numbers(std::size_t count) {
    assert(numbers.size() - numbers_used >= count);
    const std::span<index_t> taken = numbers.subspan(numbers_used, count);
    numbers_used += count;
    return taken;
  }
  std::span<std::uint8_t> take_flags(std::size_t count) {
    assert(flags.size() - flags_used >= count);
    const std::span<std::uint8_t> taken = flags.subspan(flags_used, count);
    flags_used += count;
    return taken;
  }
};

// A suffix is S-type when it sorts before the suffix one later, L-type otherwise; the
// last one is L-type, as the empty suffix after it sorts first.
constexpr std::uint8_t l_type = 0;
constexpr std::uint8_t s_type = 1;

template <typename Symbol>
struct sort_level {
  const Symbol* text;
  index_t length;
  index_t alphabet;
  index_t* order;
  const std::uint8_t* types;
  const index_t* counts;
  index_t* bucket;

  bool is_lms(index_t i) const { return i > 0 && types[i] == s_type && types[i - 1] == l_type; }

  void bucket_starts() {
    index_t sum = 0;
    for (index_t c = 0; c < alphabet; ++c) {
      bucket[c] = sum;
      sum += counts[c];
    }
  }
  void bucket_ends() {
    index_t sum = 0;
    for (index_t c = 0; c < alphabet; ++c) {
      sum += counts[c];
      bucket[c] = sum;
    }
  }

  // From the LMS suffixes placed at their buckets' ends: every L-type suffix in a scan up,
  // each at the front of its bucket, then every S-type suffix in a scan down, each at the
  // back. The empty suffix, first of all, places the last one.
  void induce() {
    bucket_starts();
    order[bucket[text[length - 1]]++] = length - 1;
    for (index_t r = 0; r < length; ++r) {
      const index_t j = order[r] - 1;
      if (j >= 0 && types[j] == l_type) order[bucket[text[j]]++] = j;
    }
    bucket_ends();
    for (index_t r = length; r-- > 0;) {
      const index_t j = order[r] - 1;
      if (j >= 0 && types[j] == s_type) order[--bucket[text[j]]] = j;
    }
  }

  // Whether the LMS substrings at a and b (each up to and including the next LMS start)
  // are the same; the one that reaches the end of the text is like no other.
  bool same_lms_substring(index_t a, index_t b) const {
    for (index_t d = 0;; ++d) {
      if (a + d == length || b + d == length) return false;
      if (text[a + d] != text[b + d] || types[a + d] != types[b + d]) return false;
      if (d > 0 && is_lms(a + d)) return true;
    }
  }
};

template <typename Symbol>
void sort_suffixes_of(const Symbol* text, index_t length, index_t alphabet, index_t* order, scratch_stack& scratch) {
  if (length == 0) return;
  if (length == 1) {
    order[0] = 0;
    return;
  }
  const std::size_t numbers_mark = scratch.numbers_used;
  const std::size_t flags_mark = scratch.flags_used;
  std::uint8_t* const types = scratch.take_flags(static_cast<std::size_t>(length)).data();
  index_t* const counts = scratch.take_numbers(static_cast<std::size_t>(alphabet)).data();
  index_t* const bucket = scratch.take_numbers(static_cast<std::size_t>(alphabet)).data();

  types[length - 1] = l_type;
  for (index_t i = length - 1; i-- > 0;) {
    types[i] = text[i] < text[i + 1] || (text[i] == text[i + 1] && types[i + 1] == s_type) ? s_type : l_type;
  }
  std::fill(counts, counts + alphabet, 0);
  for (index_t i = 0; i < length; ++i) ++counts[text[i]];

  sort_level<Symbol> level{text, length, alphabet, order, types, counts, bucket};

  // The LMS substrings in order: LMS starts at their buckets' ends in any order, induced.
  std::fill(order, order + length, -1);
  level.bucket_ends();
  for (index_t i = 1; i < length; ++i) {
    if (level.is_lms(i)) order[--bucket[text[i]]] = i;
  }
  level.induce();

  // The LMS starts to the front, in that order, and a name for each distinct substring
  // kept at start / 2 (LMS starts are at least two apart).
  index_t lms_count = 0;
  for (index_t r = 0; r < length; ++r) {
    if (level.is_lms(order[r])) order[lms_count++] = order[r];
  }
  std::fill(order + lms_count, order + length, -1);
  index_t names = 0;
  index_t previous = -1;
  for (index_t r = 0; r < lms_count; ++r) {
    const index_t start = order[r];
    if (previous < 0 || !level.same_lms_substring(previous, start)) ++names;
    previous = start;
    order[lms_count + start / 2] = names - 1;
  }
  // The names in text order at the back: the text one level down.
  index_t back = length;
  for (index_t j = length; j-- > lms_count;) {
    if (order[j] >= 0) order[--back] = order[j];
  }
  index_t* const reduced = order + length - lms_count;

  // The LMS suffixes in order, from the level below or straight from unique names.
  if (names < lms_count) {
    sort_suffixes_of(static_cast<const index_t*>(reduced), lms_count, names, order, scratch);
  } else {
    for (index_t r = 0; r < lms_count; ++r) order[reduced[r]] = r;
  }
  index_t listed = 0;
  for (index_t i = 1; i < length; ++i) {
    if (level.is_lms(i)) reduced[listed++] = i;
  }
  for (index_t r = 0; r < lms_count; ++r) order[r] = reduced[order[r]];

  // The sorted LMS suffixes at their buckets' ends, last first, then the rest induced.
  std::fill(order + lms_count, order + length, -1);
  level.bucket_ends();
  for (index_t r = lms_count; r-- > 0;) {
    const index_t start = order[r];
    order[r] = -1;
    order[--bucket[text[start]]] = start;
  }
  level.induce();

  scratch.numbers_used = numbers_mark;
  scratch.flags_used = flags_mark;
}

}  // namespace

void sort_lz_suffixes(std::span<const std::uint8_t> text, std::span<std::int32_t> order,
                      std::span<std::int32_t> scratch, std::span<std::uint8_t> types) {
  assert(order.size() == text.size());
  scratch_stack stack{scratch, types};
  sort_suffixes_of(text.data(), static_cast<index_t>(text.size()), 256, order.data(), stack);
}

lz_suffix_index::lz_suffix_index(lz_family_workspace& work, std::size_t length) : work_(work), length_(length) {
  assert(length <= lz_text_capacity);
  const std::span<const std::uint8_t> text(work.text.data(), length);
  sort_lz_suffixes(text, std::span(work.order).first(length), work.sort_scratch, work.sort_types);
  for (std::size_t r = 0; r < length; ++r) work.rank[static_cast<std::size_t>(work.order[r])] = static_cast<index_t>(r);

  // What each suffix shares with the one ranked before it: the suffix one later shares at
  // least one byte less with its own neighbour.
  std::size_t shared = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t r = static_cast<std::size_t>(work.rank[i]);
    if (r == 0) {
      work.common[0] = 0;
      shared = 0;
      continue;
    }
    const std::size_t j = static_cast<std::size_t>(work.order[r - 1]);
    while (i + shared < length && j + shared < length && text[i + shared] == text[j + shared]) ++shared;
    work.common[r] = static_cast<std::uint16_t>(std::min(shared, lz_longest_count));
    if (shared > 0) --shared;
  }

  const std::size_t blocks = (length + lz_block_size - 1) / lz_block_size;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t first = b * lz_block_size;
    const std::size_t end = std::min(length, first + lz_block_size);
    std::uint16_t least = work.common[first];
    for (std::size_t r = first; r < end; ++r) {
      least = std::min(least, work.common[r]);
      work.common_from_block_start[r] = least;
    }
    least = work.common[end - 1];
    for (std::size_t r = end; r-- > first;) {
      least = std::min(least, work.common[r]);
      work.common_to_block_end[r] = least;
    }
    work.common_over_blocks[0][b] = least;
  }
  for (std::size_t level = 1; level < lz_block_levels; ++level) {
    const std::size_t half = std::size_t{1} << (level - 1);
    if (2 * half > blocks) break;
    for (std::size_t b = 0; b + 2 * half <= blocks; ++b) {
      work.common_over_blocks[level][b] =
          std::min(work.common_over_blocks[level - 1][b], work.common_over_blocks[level - 1][b + half]);
    }
  }
}

std::size_t lz_suffix_index::shared(std::size_t low, std::size_t high) const {
  assert(low < high && high < length_);
  // The least of common over ranks low + 1 .. high.
  const std::size_t first = low + 1;
  const std::size_t first_block = first / lz_block_size;
  const std::size_t last_block = high / lz_block_size;
  if (first_block == last_block) {
    std::uint16_t least = work_.common[first];
    for (std::size_t r = first + 1; r <= high; ++r) least = std::min(least, work_.common[r]);
    return least;
  }
  std::uint16_t least = std::min(work_.common_to_block_end[first], work_.common_from_block_start[high]);
  if (last_block - first_block > 1) {
    const std::size_t from = first_block + 1;
    const std::size_t span = last_block - from;
    const std::size_t level = static_cast<std::size_t>(std::bit_width(span) - 1);
    const auto& row = work_.common_over_blocks[level];
    least = std::min({least, row[from], row[last_block - (std::size_t{1} << level)]});
  }
  return least;
}

}  // namespace cartpack
