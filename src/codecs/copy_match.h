// What the default format's copy search answers, shared by its parts: a copy's bounds, the
// copy it found, and which index answers. Internal to the codecs: not an installed header.
#pragma once

#include <cstddef>

namespace cartpack {

// The copy token's bounds: its count field holds at most 1023, and a copy shorter than 5
// bytes never pays for its 4 token bytes.
constexpr std::size_t shortest_copy = 5;
constexpr std::size_t longest_copy = 1023;

// A copy of plain[start .. start + length) to the position asked about; start lies before
// that position (the copy may run into the bytes it produces). length 0: no copy.
struct copy_match {
  std::size_t length;
  std::size_t start;
};

// Which exact index answers the searches. adaptive begins on candidate lists and moves to
// a suffix array once the lists cost more than building it; the others are held to one
// index so tests can check each. Every index gives the same answers.
enum class match_index { adaptive, candidate_lists, suffix_array };

}  // namespace cartpack
