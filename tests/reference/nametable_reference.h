// The nametable encoder written out step by step: pick the most frequent uncovered
// value again and again, with no shortcuts, so the shipped encoder can be checked
// against it byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cartpack::test {

// The whole stream for plain (its length a multiple of 32), end marker included.
std::vector<std::uint8_t> reference_encode_nametable(std::span<const std::uint8_t> plain);

}  // namespace cartpack::test
