// Source and target pairs the IPS and BPS tests share: seeded edits of the kinds a run of
// encodes makes (blocks rewritten in place, a grown end), and a few worst cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/corpus.h"

namespace cartpack::test {

struct patch_pair {
  std::vector<std::uint8_t> source;
  std::vector<std::uint8_t> target;
};

// A source of mixed data and a target with some edits: rewritten blocks, single bytes,
// runs, copies of other places, and sometimes a grown end (or, when may_shrink, a cut one).
inline patch_pair random_pair(std::uint64_t seed, bool may_shrink) {
  seeded_random random{seed};
  const std::size_t size = random.below(4) == 0 ? random.below(64) : random.below(200000);
  patch_pair pair;
  pair.source.resize(size);
  const std::uint32_t style = random.below(3);
  for (std::size_t i = 0; i < size; ++i) {
    pair.source[i] = style == 0 ? random.byte() : style == 1 ? static_cast<std::uint8_t>(i / 97) : static_cast<std::uint8_t>(random.below(3));
  }
  pair.target = pair.source;
  std::vector<std::uint8_t>& t = pair.target;
  const std::uint32_t edits = random.below(40);
  for (std::uint32_t e = 0; e < edits && !t.empty(); ++e) {
    const std::size_t at = random.below(static_cast<std::uint32_t>(t.size()));
    const std::size_t length = std::min<std::size_t>(t.size() - at, 1 + random.below(random.below(2) == 0 ? 8 : 3000));
    switch (random.below(4)) {
      case 0:
        for (std::size_t k = 0; k < length; ++k) t[at + k] = random.byte();
        break;
      case 1: {
        const std::uint8_t value = random.byte();
        for (std::size_t k = 0; k < length; ++k) t[at + k] = value;
        break;
      }
      case 2: {
        const std::size_t from = random.below(static_cast<std::uint32_t>(pair.source.size() - length + 1));
        for (std::size_t k = 0; k < length; ++k) t[at + k] = pair.source[from + k];
        break;
      }
      default:
        t[at] = static_cast<std::uint8_t>(t[at] ^ (1u << random.below(8)));
        break;
    }
  }
  const std::uint32_t end = random.below(4);
  if (end == 0) {
    const std::size_t grow = random.below(5000);
    const std::uint8_t value = random.below(2) == 0 ? 0 : random.byte();
    for (std::size_t k = 0; k < grow; ++k) t.push_back(random.below(3) == 0 ? random.byte() : value);
  } else if (end == 1 && may_shrink && !t.empty()) {
    t.resize(random.below(static_cast<std::uint32_t>(t.size())));
  }
  return pair;
}

}  // namespace cartpack::test
