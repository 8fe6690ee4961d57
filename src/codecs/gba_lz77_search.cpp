// The GBA LZ77 copy search. A match of k bytes or more can only come from a position
// whose first k bytes are those here, so one chain per key length k = 3 .. 8 holds the
// candidates of each length: the longest match is 3 when no position shares 4 bytes,
// 4 when none shares 5, and so on; among equally long matches the nearest wins, the
// first true key in its chain. A match of 8 or more is measured up to 18, and then the
// search asks for the nearest one longer than the best so far, in the chain of the 8
// bytes it must share one past the best, until there is none. Chains link positions by
// the hash of their key; every candidate's key is compared, so a collision costs a
// step, never a wrong answer.
#include "codecs/gba_lz77_search.h"

#include <algorithm>
#include <cstring>

#include "codecs/common_length.h"

namespace cartpack {
namespace {

using tables = gba_lz77_search_tables;

constexpr std::size_t shortest_key = 3;
constexpr std::size_t longest_key = 8;  // the one eight-byte load every key comes from
static_assert(tables::key_lengths == longest_key - shortest_key + 1);
static_assert(tables::ring_size == gba_farthest_copy);
constexpr std::size_t ring_mask = tables::ring_size - 1;

constexpr std::uint64_t key_mask(std::size_t key_length) {
  return key_length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * key_length)) - 1;
}

std::size_t hash_of(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - tables::hash_bits));
}

}  // namespace

gba_lz77_search::gba_lz77_search(std::span<const std::uint8_t> plain, gba_lz77_search_tables& tables)
    : plain_(plain), tables_(tables) {
  // Only the latest table is read before it is written; a ring slot is always written
  // when its position is listed, before any chain reaches it.
  for (auto& latest : tables_.latest) latest.fill(0);
}

void gba_lz77_search::list_below(std::size_t through) {
  const std::uint8_t* const bytes = plain_.data();
  for (std::size_t j = listed_; j < through; ++j) {
    const std::uint64_t eight = low_first_eight(bytes + j);
    for (std::size_t k = 0; k < tables::key_lengths; ++k) {
      std::uint16_t& head = tables_.latest[k][hash_of(eight & key_mask(shortest_key + k))];
      tables_.previous[k][j & ring_mask] = head;
      head = static_cast<std::uint16_t>(j + 1);
    }
  }
  listed_ = std::max(listed_, through);
}

std::size_t gba_lz77_search::nearest_with(std::size_t key_length, std::uint64_t here, std::size_t p) const {
  const std::size_t k = key_length - shortest_key;
  const std::uint64_t mask = key_mask(key_length);
  const std::uint64_t key = here & mask;
  // Positions fall along a chain; a link more than 4096 back ends it, before its ring
  // slot (which a later position may have taken) is read.
  for (std::size_t link = tables_.latest[k][hash_of(key)]; link != 0 && p - (link - 1) <= gba_farthest_copy;
       link = tables_.previous[k][(link - 1) & ring_mask]) {
    if ((low_first_eight(plain_.data() + link - 1) & mask) == key) return p - (link - 1);
  }
  return 0;
}

gba_match gba_lz77_search::longest_of_eight(std::uint64_t here, std::size_t p) const {
  const std::size_t distance = nearest_with(longest_key, here, p);
  if (distance == 0) return {0, 0};
  const std::size_t cap = std::min(gba_longest_copy, plain_.size() - p);
  gba_match best{common_length(plain_.data() + p - distance, plain_.data() + p, longest_key, cap), distance};
  // Each round finds the nearest match longer than the best so far, until none is.
  while (best.length < cap) {
    const gba_match longer = nearest_longer(p, best.length, cap);
    if (longer.length == 0) break;
    best = longer;
  }
  return best;
}

gba_match gba_lz77_search::nearest_longer(std::size_t p, std::size_t floor, std::size_t cap) const {
  const std::uint8_t* const bytes = plain_.data();
  // A match longer than floor agrees with p on the 8 bytes that end at floor + 1: its
  // position plus offset shares the key there, a chain far shorter than that of the
  // first 8 bytes where those repeat (runs of zeros in tiles). The distances up to
  // offset + 1 would need positions not listed yet: they are tried first, one by one.
  const std::size_t offset = floor + 1 - longest_key;
  for (std::size_t distance = gba_nearest_copy; distance <= std::min(offset + 1, p); ++distance) {
    const std::size_t length = common_length(bytes + p - distance, bytes + p, 0, cap);
    if (length > floor) return {length, distance};
  }
  const std::uint64_t key = low_first_eight(bytes + p + offset);
  const std::size_t k = longest_key - shortest_key;
  for (std::size_t link = tables_.latest[k][hash_of(key)]; link != 0 && link - 1 >= offset; 
       link = tables_.previous[k][(link - 1) & ring_mask]) {
    const std::size_t start = link - 1 - offset;
    const std::size_t distance = p - start;
    if (distance > gba_farthest_copy) break;
    if (low_first_eight(bytes + link - 1) != key || bytes[start + floor] != bytes[p + floor]) continue;
    const std::size_t length = common_length(bytes + start, bytes + p, 0, cap);
    if (length > floor) return {length, distance};
  }
  return {0, 0};
}

gba_match gba_lz77_search::longest_by_trying(std::size_t p) const {
  const std::size_t cap = std::min(gba_longest_copy, plain_.size() - p);
  gba_match best{0, 0};
  for (std::size_t distance = gba_nearest_copy; distance <= std::min(gba_farthest_copy, p); ++distance) {
    std::size_t length = 0;
    while (length < cap && plain_[p - distance + length] == plain_[p + length]) ++length;
    if (length > best.length) best = {length, distance};
  }
  if (best.length < gba_shortest_copy) return {0, 0};
  return best;
}

gba_match gba_lz77_search::longest_at(std::size_t p) {
  if (p < gba_nearest_copy) return {0, 0};
  if (plain_.size() - p < longest_key) return longest_by_trying(p);
  // Positions up to 2 back; the one just before p could only give a copy from 1 back.
  list_below(p - 1);
  const std::uint64_t here = low_first_eight(plain_.data() + p);

  std::size_t distance = nearest_with(shortest_key, here, p);
  if (distance == 0) return {0, 0};
  for (std::size_t key_length = shortest_key + 1; key_length < longest_key; ++key_length) {
    const std::size_t nearer = nearest_with(key_length, here, p);
    if (nearer == 0) return {key_length - 1, distance};
    distance = nearer;
  }
  const gba_match long_match = longest_of_eight(here, p);
  if (long_match.length == 0) return {longest_key - 1, distance};
  return long_match;
}

}  // namespace cartpack
