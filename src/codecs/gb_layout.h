// The gb format's numbers, in one place for its decoder, its greedy encoder and its
// shortest-stream encoder (the byte layout is drawn at the top of gb.cpp).
// Internal to the codecs: not an installed header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cartpack::gb_layout {

constexpr std::size_t field_size = 2;        // the count before the tokens
constexpr std::size_t max_count = 0xffff;    // what the field holds
constexpr std::uint8_t literal_base = 0x00;  // 00..7f: a literal of c bytes
constexpr std::uint8_t copy_base = 0x80;     // 80..ff: a copy of c & 7f bytes
constexpr std::uint8_t end_byte = 0x00;      // the literal of no bytes, which the encoders write last
constexpr std::size_t max_token_run = 127;   // longest literal and longest copy
constexpr std::size_t window = 255;          // farthest a copy reaches back

}  // namespace cartpack::gb_layout
