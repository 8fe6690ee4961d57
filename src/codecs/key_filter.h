// The copy search's first test, and the five-byte key every part of it hashes: one bit per
// hash of five bytes, set for every start before the position asked about. A clear bit
// means no earlier start shares those five bytes, so no copy of 5 bytes or more starts
// there: on noise it answers most positions before any index is asked. Internal to the
// codecs: not an installed header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace cartpack {

struct candidate_lists;

// Every copy the search reports starts with these many bytes in common.
constexpr std::size_t key_length = 5;

// The five bytes from x as one number times a large odd constant: its high bits are the
// key's hash, as many of them as a table needs (x + 5 <= the plain length).
inline std::uint64_t scrambled_key(const std::uint8_t* plain, std::size_t x) {
  std::uint32_t low;
  std::memcpy(&low, plain + x, 4);
  const std::uint64_t key = std::uint64_t{low} | std::uint64_t{plain[x + 4]} << 32;
  return key * 0x9e3779b97f4a7c15ull;
}

constexpr int filter_bits = 19;
constexpr std::size_t filter_words = (std::size_t{1} << filter_bits) / 64;

inline std::size_t filter_hash(const std::uint8_t* plain, std::size_t x) {
  return static_cast<std::size_t>(scrambled_key(plain, x) >> (64 - filter_bits));
}

// The bits are clear when a search begins and when it ends: a search clears those it set.
struct key_filter {
  std::array<std::uint64_t, filter_words> words;
  std::size_t filled;  // every start below this has its bit set
  // The hash of the last position asked about: most often the next start to set.
  std::size_t asked_at;
  std::size_t asked_hash;
};

inline bool filter_has(const key_filter& filter, std::size_t h) { return (filter.words[h / 64] >> (h % 64) & 1) != 0; }

inline void set_filter_bit(key_filter& filter, std::size_t h) { filter.words[h / 64] |= std::uint64_t{1} << (h % 64); }

// Forgets what the last search asked; the bits must be clear already.
void reset_filter(key_filter& filter);

// Clears the bits of every start set so far in plain: few one by one, many all at once.
void clear_filter(key_filter& filter, std::span<const std::uint8_t> plain);

// The first position q in from .. end - 1 whose five bytes some earlier start may share
// (its bit is set), or end when there is none; from >= 1. Every start below q (or below the
// last position with 5 bytes from it when the result is end) is set first, the ones passed
// over joining the candidate lists too when those hold every start before them, so no
// search hashes them again. Positions asked never decrease from one call to the next.
std::size_t first_unfiltered(key_filter& filter, candidate_lists& lists, std::span<const std::uint8_t> plain,
                             std::size_t from, std::size_t end);

}  // namespace cartpack
