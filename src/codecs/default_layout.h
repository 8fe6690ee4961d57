// The default format's numbers, in one place for its decoder, its greedy encoder and its
// shortest-stream encoder (the byte layout is drawn at the top of default_format.cpp).
// Internal to the codecs: not an installed header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cartpack::default_layout {

constexpr std::uint8_t end_marker = 0x00;
constexpr std::uint8_t literal_base = 0x00;  // 01..7f: the count itself
constexpr std::size_t max_literal = 127;
// Every other token: control = 0x80 | mode << 2 | the count's top two bits.
constexpr std::uint8_t token_base = 0x80;
constexpr std::size_t run_mode = 0;                    // 80..83
constexpr std::size_t copy_mode = 31;                  // fc..ff
constexpr std::size_t widest_pattern = copy_mode - 1;  // modes 1..30: patterns of m words, 84..fb
constexpr std::size_t max_count = 1023;                // a 10-bit count

constexpr std::uint8_t control_base(std::size_t mode) { return static_cast<std::uint8_t>(token_base | mode << 2); }
static_assert(control_base(copy_mode) == 0xfc && control_base(widest_pattern) == 0xf8);

}  // namespace cartpack::default_layout
