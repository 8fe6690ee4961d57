// The fewest stream bytes each format allows for some plain bytes, found the slow and
// obvious way, for checking the shortest-stream encoders by length (their bytes may
// differ from any one shortest stream).
//
// Exhaustive searches, for tiny inputs: at each plain position every token the decoder
// can read is tried (every control byte, every count, every start or distance), run
// through a token interpreter of their own on the bytes written so far, and kept when it
// writes exactly the next plain bytes; the shortest way to the end wins. Tokens the
// shortest streams must not use are left out: a count of 0, a default-format copy from at
// or past the output position, a gb copy from 0 back, the gyruss pointer code.
//
// Plain dynamic programs, for inputs of a few KiB: the same shortest path with every
// count of every token and every earlier start, the matches measured by a recurrence
// over all start pairs rather than token by token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cartpack::test {

std::size_t shortest_default_exhaustive(std::span<const std::uint8_t> plain);
std::size_t shortest_gb_exhaustive(std::span<const std::uint8_t> plain);
// rampart when rampart is true, else gyruss; cheap enough for a few KiB too.
std::size_t shortest_run_length_exhaustive(std::span<const std::uint8_t> plain, bool rampart);
// The groups the encoders code: an odd length with a 00 after it, an empty input as 00 00.
std::size_t shortest_oni2_exhaustive(std::span<const std::uint8_t> plain);
// Whole groups only (8 and 32 bytes).
std::size_t shortest_sprite_exhaustive(std::span<const std::uint8_t> plain);
std::size_t shortest_nametable_exhaustive(std::span<const std::uint8_t> plain);

std::size_t shortest_default_plain(std::span<const std::uint8_t> plain);
std::size_t shortest_gb_plain(std::span<const std::uint8_t> plain);

}  // namespace cartpack::test
