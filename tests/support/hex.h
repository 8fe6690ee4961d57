// Hex text to bytes and back, for readable case tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cartpack::test {

// "01 41 00" -> {0x01, 0x41, 0x00}; white space is ignored, anything else but hex digits aborts.
std::vector<std::uint8_t> from_hex(std::string_view text);

// {0x01, 0x41} -> "01 41"
std::string to_hex(std::span<const std::uint8_t> bytes);

// count copies of the bytes, one after the other.
std::vector<std::uint8_t> repeat(std::span<const std::uint8_t> bytes, std::size_t count);

// The pieces one after the other.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> pieces);

}  // namespace cartpack::test
