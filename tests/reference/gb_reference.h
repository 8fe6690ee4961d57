// The gb encoder's search done the plain way: every start of the window tried in turn
// at p and again at p + 1, no index. The shipped encoder must write the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cartpack::reference {

struct gb_match {
  std::size_t length;
  std::size_t start;
};

// The best match for the data at x: starts max(0, x - 255) .. x - 1 in increasing
// order, each compared until a difference, the end of the data or 127 bytes; only a
// strictly longer one replaces the best; the search ends at the first of 127.
gb_match gb_find_match(std::span<const std::uint8_t> plain, std::size_t x);

// The whole gb stream for plain: the count of token bytes, the tokens, the end byte.
// No room limit: a stream past 65,537 bytes, which the tool refuses, comes out whole
// with only the low 16 bits of its count.
std::vector<std::uint8_t> gb_encode(std::span<const std::uint8_t> plain);

}  // namespace cartpack::reference
