// How the encoders lay their tables out in the caller's encoder_workspace. Internal to the
// codecs: not an installed header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "cartpack/codec.h"

namespace cartpack {

// What rests in a workspace between calls: nothing an encoder may rely on, or the copy
// search's tables at the start with their filter bits clear (see match_search.h).
constexpr std::uint32_t layout_unknown = 0;
constexpr std::uint32_t layout_copy_search = 1;

// The most bytes of the workspace each family of encoders uses, as the format table
// names them; each encoder's tables are checked against its family's at compile time.
constexpr std::size_t copy_search_workspace = std::size_t{7} << 20;  // default, greedy and shortest
constexpr std::size_t gb_workspace = std::size_t{1} << 20;
constexpr std::size_t run_length_workspace = std::size_t{3} << 18;  // rampart and gyruss, shortest only
constexpr std::size_t lz_family_workspace_bytes = std::size_t{9} << 20;  // LZ1, LZ2, LZ3, LZ5 and HAL
constexpr std::size_t gba_workspace_bytes = std::size_t{3} << 19;  // GBA LZ77 and RL, greedy and shortest
static_assert(copy_search_workspace <= encoder_workspace_size && gb_workspace <= encoder_workspace_size &&
              run_length_workspace <= encoder_workspace_size && lz_family_workspace_bytes <= encoder_workspace_size &&
              gba_workspace_bytes <= encoder_workspace_size);

// Whether tables of that type fit a family's bytes from offset on.
template <typename tables>
constexpr bool fits_after(std::size_t offset, std::size_t family_bytes) {
  return offset + sizeof(tables) <= family_bytes;
}

template <typename tables>
tables& tables_at(encoder_workspace& work, std::size_t offset) {
  static_assert(alignof(tables) <= 64);
  return *std::launder(reinterpret_cast<tables*>(work.tables + offset));
}

// An encoder's own tables at the start of the workspace: whatever rested there is gone.
template <typename tables, std::size_t family_bytes>
tables& own_tables(encoder_workspace& work) {
  static_assert(fits_after<tables>(0, family_bytes), "the family's workspace is too small for these tables");
  work.resting_layout = layout_unknown;
  return tables_at<tables>(work, 0);
}

// The first offset past a table of that size, for tables laid out one after another.
constexpr std::size_t offset_after(std::size_t offset, std::size_t size) { return (offset + size + 63) / 64 * 64; }

}  // namespace cartpack
