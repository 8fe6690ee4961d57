// The GBA LZ77 copy search: at a position, the longest earlier match of 3 to 18 bytes
// from 2 to 4096 back and the nearest distance it has, exactly what trying every
// distance in turn gives, from chains of earlier positions keyed on their first 3 to
// 8 bytes. Internal to the codecs: not an installed header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/gba.h"
#include "codecs/gba_workspace.h"

namespace cartpack {

constexpr std::size_t gba_shortest_copy = 3;
constexpr std::size_t gba_longest_copy = 18;
constexpr std::size_t gba_nearest_copy = 2;    // 1 back is refused: the VRAM routine cannot read it
constexpr std::size_t gba_farthest_copy = 4096;

// length 0: no match of 3 bytes or more.
struct gba_match {
  std::size_t length;
  std::size_t distance;
};

// One search over one input; the tables are reset when it opens. Ask longest_at at
// positions that never decrease (any may be skipped); plain must stay unchanged while
// the search lives.
class gba_lz77_search {
 public:
  gba_lz77_search(std::span<const std::uint8_t> plain, gba_lz77_search_tables& tables);

  // The longest match at p: its length at most min(18, plain.size() - p), from the
  // distances 2 .. min(4096, p), the nearest of equally long ones.
  gba_match longest_at(std::size_t p);

 private:
  // Lists every position below through, in order, in every chain.
  void list_below(std::size_t through);
  // The nearest listed position whose first key_length bytes are those at p: its distance, 0 if none.
  std::size_t nearest_with(std::size_t key_length, std::uint64_t here, std::size_t p) const;
  // The longest match of 8 bytes or more at p, or none.
  gba_match longest_of_eight(std::uint64_t here, std::size_t p) const;
  // The nearest match at p longer than floor (8 to 17, below cap), or none.
  gba_match nearest_longer(std::size_t p, std::size_t floor, std::size_t cap) const;
  // Every distance tried, for the last positions, which have too few bytes after them for a key.
  gba_match longest_by_trying(std::size_t p) const;

  std::span<const std::uint8_t> plain_;
  gba_lz77_search_tables& tables_;
  std::size_t listed_ = 0;  // positions below this are in the chains
};

}  // namespace cartpack
