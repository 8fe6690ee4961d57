// The suffix sort the default format's suffix array index is built on: every suffix of
// the plain bytes in sorted order, in time linear in their length, over a work area of
// fixed size. Internal to the codecs: not an installed header.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/codec.h"

namespace cartpack {

// What a sort of up to buffer_size bytes needs beside its result. Each level of the sort
// takes its types and counts after those of the level above (which needs them again once
// the level below is done); a level has at most half as many symbols as the one above, and
// at most that many values. The bucket slots are worked out afresh for every pass.
struct suffix_sort_area {
  static constexpr std::size_t most_values = std::max<std::size_t>(256, buffer_size / 2);
  // Per position of every level: whether its suffix sorts before the next one.
  std::array<std::uint8_t, 2 * buffer_size> types;
  // Per symbol value of every level: how often it occurs.
  std::array<std::int32_t, 256 + buffer_size> counts;
  // Per symbol value of the level at work: the next free slot of its bucket.
  std::array<std::int32_t, most_values> slots;
};

// Writes to order the starts of every suffix of plain in sorted order (a suffix that is a
// prefix of another sorts first); order.size() == plain.size() <= buffer_size. Uses area
// as scratch; keeps nothing in it.
void sort_suffixes(std::span<const std::uint8_t> plain, std::span<std::int32_t> order, suffix_sort_area& area);

}  // namespace cartpack
