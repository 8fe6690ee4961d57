// The GBA BIOS formats' encoder rules done the plain way, for checking the shipped
// encoders: the greedy streams byte for byte, the shortest streams by length.
//
// Greedy: at every position every distance of the window tried in turn, no index.
// Shortest: an exhaustive search for tiny inputs (every block the decoder can read at
// every position and every count of blocks so far mod 8, run through a block
// interpreter of its own on the bytes written so far), and a plain dynamic program for
// a few KiB (every copy length at every distance, the matches measured byte by byte).
// Blocks the shortest streams must not use are left out: an LZ77 copy from 1 back.
// Every length here is before the padding: header and blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cartpack::reference {

struct gba_match {
  std::size_t length;    // 0 when under 3
  std::size_t distance;
};

// The longest match at p: distances 2 .. min(4096, p) in increasing order, each compared
// until a difference, the end of the data or 18 bytes; only a strictly longer one
// replaces the best.
gba_match gba_lz77_find_match(std::span<const std::uint8_t> plain, std::size_t p);

// The whole streams, header, blocks and padding, however long.
std::vector<std::uint8_t> gba_lz77_encode(std::span<const std::uint8_t> plain);
std::vector<std::uint8_t> gba_rl_encode(std::span<const std::uint8_t> plain);

// How many bytes of a well-formed stream its blocks take, header included, padding not:
// the blocks read one by one until the declared size is reached.
std::size_t gba_lz77_read_length(std::span<const std::uint8_t> stream);
std::size_t gba_rl_read_length(std::span<const std::uint8_t> stream);

std::size_t shortest_gba_lz77_exhaustive(std::span<const std::uint8_t> plain);
std::size_t shortest_gba_lz77_plain(std::span<const std::uint8_t> plain);
std::size_t shortest_gba_rl_exhaustive(std::span<const std::uint8_t> plain);
std::size_t shortest_gba_rl_plain(std::span<const std::uint8_t> plain);

}  // namespace cartpack::reference
