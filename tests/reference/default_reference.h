// The default encoder as its steps read: at every position every earlier start is tried
// for the copy and again for the lookahead, with no index at all. Slow (the square of the
// plain length), obviously right; the tool's encoder must give the same stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cartpack::test {

struct reference_match {
  std::size_t length;  // the longest agreement, whatever its length (0 when none)
  std::size_t start;
};

// The longest match at `at` from any start before it, at most 1023 bytes, the lowest
// start among equally long ones: every start tried in turn.
reference_match longest_match_reference(std::span<const std::uint8_t> plain, std::size_t at);

// The whole stream, end marker included, however long it grows (past 65,536 bytes too).
std::vector<std::uint8_t> encode_default_reference(std::span<const std::uint8_t> plain);

}  // namespace cartpack::test
