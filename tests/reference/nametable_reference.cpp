/*
 * Turns each 32-byte group into a count byte, that many mask and value pairs, then the uncovered
 * words raw in order; one 0xff ends the stream, so empty input gives that byte alone.
 */
#include "reference/nametable_reference.h"

#include <cstdlib>

namespace cartpack::test {

std::vector<std::uint8_t> reference_encode_nametable(std::span<const std::uint8_t> plain) {
  if (plain.size() % 32 != 0) std::abort();
  std::vector<std::uint8_t> stream;
  for (std::size_t p = 0; p < plain.size(); p += 32) {
    const auto word = [&](std::size_t k) { return plain[p + 2 * k] | plain[p + 2 * k + 1] << 8; };
    bool covered[16] = {};
    const std::size_t count_at = stream.size();
    // Filled in once the pairs are counted: at most 8, as each covers two words or more, so never
    // 0xff.
    stream.push_back(0);
    std::uint8_t pairs = 0;
    for (;;) {
      // The best value: the highest count among uncovered words; a later word wins
      // only with a strictly higher count.
      std::size_t best = 0;
      std::size_t best_count = 0;
      for (std::size_t w = 0; w < 16; ++w) {
        if (covered[w]) continue;
        std::size_t count = 0;
        for (std::size_t k = 0; k < 16; ++k) {
          if (!covered[k] && word(k) == word(w)) ++count;
        }
        if (count > best_count) {
          best = w;
          best_count = count;
        }
      }
      // A value held twice is still paired, though its 4 bytes only match two raw words; 0 means
      // all are covered.
      if (best_count <= 1) break;
      unsigned mask = 0;
      const int value = word(best);
      for (std::size_t k = 0; k < 16; ++k) {
        // Words 0 and 2 give 0xa000, stored 00 a0. Covered words need no test, since equal words
        // are covered together.
        if (word(k) == value) mask |= 0x8000u >> k;
      }
      stream.push_back(static_cast<std::uint8_t>(mask & 0xff));
      stream.push_back(static_cast<std::uint8_t>(mask >> 8));
      stream.push_back(static_cast<std::uint8_t>(value & 0xff));
      stream.push_back(static_cast<std::uint8_t>(value >> 8));
      for (std::size_t k = 0; k < 16; ++k) {
        if (mask & (0x8000u >> k)) covered[k] = true;
      }
      ++pairs;
    }
    stream[count_at] = pairs;
    for (std::size_t k = 0; k < 16; ++k) {
      if (covered[k]) continue;
      stream.push_back(plain[p + 2 * k]);
      stream.push_back(plain[p + 2 * k + 1]);
    }
  }
  stream.push_back(0xff);
  return stream;
}

}  // namespace cartpack::test
