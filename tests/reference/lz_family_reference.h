// The LZ family's shortest streams found the slow and obvious way, for checking the
// encoders: each member's commands written out here on their own, not read from the codec's
// tables.
//
// The plain dynamic program, for inputs of a few KiB: from the end back, every command at
// every position with every count, each copy's longest match over every source it may read
// measured by a recurrence over all sources; of equal costs the first command in the
// member's order (LZ3: relative before absolute), then the fewest counts; a copy reads from
// the lowest address that gives its bytes, a relative one from the nearest distance. It
// writes the stream, so it must equal the encoder's byte for byte.
//
// The exhaustive search, for tiny inputs: at each position every header the decoder reads
// (short and long, every count, the undocumented commands as the games read them) with
// every argument it accepts, run through an interpreter of its own; the fewest bytes to the
// end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cartpack::test {

enum class lz_member { lz1, lz2, lz3, lz5, hal };

std::vector<std::uint8_t> lz_shortest_plain(lz_member member, std::span<const std::uint8_t> plain);
std::size_t lz_shortest_exhaustive(lz_member member, std::span<const std::uint8_t> plain);

}  // namespace cartpack::test
