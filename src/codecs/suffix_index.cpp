// The copy search's suffix array index; see suffix_index.h. The nearest earlier suffixes
// in sorted order give the longest match at p, and the lowest start among all suffixes
// that share that much comes from a range minimum.
#include "codecs/suffix_index.h"

#include <algorithm>
#include <bit>

namespace cartpack {
namespace {

constexpr std::uint32_t no_rank = 0xffffffff;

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

}  // namespace

void build_suffix_index(suffix_index& s, std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();

  sort_suffixes(plain, std::span(s.order).first(n), s.sort_area);
  for (std::size_t r = 0; r < n; ++r) s.rank[static_cast<std::size_t>(s.order[r])] = static_cast<std::uint32_t>(r);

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
    const auto j = static_cast<std::size_t>(s.order[r - 1]);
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
  const auto entry = [&](std::size_t r) {
    return static_cast<std::uint32_t>(s.order[r]) << 16 | static_cast<std::uint32_t>(r);
  };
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

namespace {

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

}  // namespace

copy_match search_suffixes(const suffix_index& s, std::size_t n, std::size_t p, std::size_t floor) {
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

}  // namespace cartpack
