// The LZ family encoders' index over a text of up to lz_text_capacity bytes: its suffixes
// sorted, and what any two of them share at the start, up to lz_longest_count bytes, in
// a few steps. Internal to the codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/lz_family.h"
#include "codecs/lz_family_workspace.h"

namespace cartpack {

// Sorts the suffixes of text (a suffix that is a prefix of another sorts first) into
// order, by induced sorting; order.size() == text.size(). scratch holds at least
// 2 * text.size() + 512 entries and types 2 * text.size().
void sort_lz_suffixes(std::span<const std::uint8_t> text, std::span<std::int32_t> order,
                      std::span<std::int32_t> scratch, std::span<std::uint8_t> types);

// Built over work.text[0 .. length): order, rank, common and its range minima in work.
// Holds work by reference; nothing else may change those arrays while it is in use.
class lz_suffix_index {
 public:
  lz_suffix_index(lz_family_workspace& work, std::size_t length);

  std::size_t size() const { return length_; }
  std::size_t rank_of(std::size_t start) const { return static_cast<std::size_t>(work_.rank[start]); }
  std::size_t start_at(std::size_t rank) const { return static_cast<std::size_t>(work_.order[rank]); }

  // What the suffixes at ranks low < high share at the start, at most lz_longest_count.
  std::size_t shared(std::size_t low, std::size_t high) const;

 private:
  lz_family_workspace& work_;
  std::size_t length_;
};

}  // namespace cartpack
