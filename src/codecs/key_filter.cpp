// The copy search's bit filter of five-byte hashes; see key_filter.h.
#include "codecs/key_filter.h"

#include <algorithm>
#include <cstdint>

#include "codecs/candidate_lists.h"

namespace cartpack {

void reset_filter(key_filter& filter) {
  filter.filled = 0;
  filter.asked_at = SIZE_MAX;
}

void clear_filter(key_filter& filter, std::span<const std::uint8_t> plain) {
  if (filter.filled > filter_words / 16) {
    filter.words.fill(0);
  } else {
    for (std::size_t x = 0; x < filter.filled; ++x) filter.words[filter_hash(plain.data(), x) / 64] = 0;
  }
}

std::size_t first_unfiltered(key_filter& filter, candidate_lists& lists, std::span<const std::uint8_t> plain,
                             std::size_t from, std::size_t end) {
  const std::uint8_t* const bytes = plain.data();
  const std::size_t n = plain.size();
  // Positions with 5 bytes from them on; 0 has no start before it.
  const std::size_t last = n < key_length ? 0 : std::min(end, n - key_length + 1);
  std::size_t q = std::max(from, std::size_t{1});
  if (q >= last) return end;
  // A start's list is its filter hash's high bits: joining it here saves the hash later.
  const auto take_in = [&](std::size_t start, std::size_t start_hash) {
    set_filter_bit(filter, start_hash);
    if (lists.filled == start) {
      join_list(lists, start, bucket_of_filter_hash(start_hash));
      lists.filled = start + 1;
    }
  };
  // Most often the last position asked about is the one just before.
  if (filter.filled + 1 == q && filter.asked_at + 1 == q) {
    take_in(q - 1, filter.asked_hash);
    filter.filled = q;
  }
  for (; filter.filled < q; ++filter.filled) {
    const std::size_t x = filter.filled;
    set_filter_bit(filter, x == filter.asked_at ? filter.asked_hash : filter_hash(bytes, x));
  }
  std::size_t h = filter_hash(bytes, q);
  for (;;) {
    if (filter_has(filter, h)) break;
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
  return q;
}

}  // namespace cartpack
