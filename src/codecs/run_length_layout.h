// The numbers of the rampart and gyruss run-length formats, in one place for their decoder,
// their greedy encoder and their shortest-stream encoder (the byte layout is drawn at the
// top of run_length.cpp). Internal to the codecs: not an installed header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cartpack::run_length_layout {

enum class run_length_format { rampart, gyruss };

constexpr std::uint8_t end_marker = 0xff;
constexpr std::uint8_t pointer_code = 0x7f;  // gyruss only; rampart's run of 127
constexpr std::uint8_t literal_base = 0x80;  // 81..fe: literals of 1 to 126 bytes
constexpr std::size_t max_literal = 126;
constexpr std::size_t long_literal = 256;    // rampart's literal token 80

// The longest run token: 00..7e, and 7f on rampart.
constexpr std::size_t longest_run_of(run_length_format format) {
  return format == run_length_format::rampart ? 127 : 126;
}

}  // namespace cartpack::run_length_layout
