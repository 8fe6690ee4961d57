// How the GBA BIOS encoders lay their tables out in the caller's encoder_workspace, and
// the encoders over those tables. Internal to the codecs: not an installed header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/codec.h"
#include "cartpack/gba.h"
#include "codecs/workspace.h"

namespace cartpack {

// The LZ77 match search's tables: chains of earlier positions whose first k bytes hash
// alike, for k = 3 to 8, each a table of the latest position per hash and a ring of
// links back over the 4096 positions a copy can reach. Reset by each search that uses
// them; nothing in them outlives a call.
struct gba_lz77_search_tables {
  static constexpr std::size_t key_lengths = 6;  // 3, 4, 5, 6, 7, 8 bytes
  static constexpr std::size_t hash_bits = 13;
  static constexpr std::size_t ring_size = 4096;  // the farthest distance a copy reaches
  std::array<std::array<std::uint16_t, std::size_t{1} << hash_bits>, key_lengths> latest;  // position + 1, 0: none
  std::array<std::array<std::uint16_t, ring_size>, key_lengths> previous;  // by position mod 4096, + 1
};

// What the LZ77 greedy encoder needs besides its spans (about 144 KiB).
struct gba_lz77_workspace {
  gba_lz77_search_tables search;
};

// What the LZ77 shortest-stream encoder needs besides its spans (about 660 KiB).
struct gba_lz77_optimal_workspace {
  gba_lz77_search_tables search;
  std::array<std::uint8_t, buffer_size> longest;    // per position: the longest match there, 0 if under 3
  std::array<std::uint16_t, buffer_size> distance;  // and the nearest distance it reaches from
  // Per position q, the fewest stream bytes that code plain[q .. n) after r blocks (mod
  // 8) of the stream are already written: least[q], plus 1 for each r whose bit is set
  // in dearer[q] (the 8 figures differ by at most one flag byte).
  std::array<std::uint32_t, buffer_size + 1> least;
  std::array<std::uint8_t, buffer_size + 1> dearer;
};

// What the RL shortest-stream encoder needs besides its spans (about 580 KiB).
struct gba_rl_optimal_workspace {
  std::array<std::uint32_t, buffer_size + 1> cost;         // fewest block bytes for plain[q .. n)
  std::array<std::uint32_t, buffer_size + 1> literal_key;  // q + cost[q]
  std::array<std::uint8_t, buffer_size> block;             // per position: the flag byte of its block
  std::array<std::uint16_t, 256> literal_slots;
  std::array<std::uint16_t, 256> run_slots;
};

// Every table any GBA encoder takes (about 1.4 MB), laid over the caller's
// encoder_workspace; each encoder uses its own member, and nothing in it is read before
// a call writes it.
struct gba_workspace {
  gba_lz77_workspace lz77;
  gba_lz77_optimal_workspace lz77_optimal;
  gba_rl_optimal_workspace rl_optimal;
};

static_assert(fits_after<gba_workspace>(0, gba_workspace_bytes));

// The encoders of gba.h over their own tables.
encode_result encode_gba_lz77_in(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                 gba_lz77_workspace& work);
encode_result encode_gba_lz77_optimal_in(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                         gba_lz77_optimal_workspace& work);
encode_result encode_gba_rl_optimal_in(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                       gba_rl_optimal_workspace& work);

}  // namespace cartpack
