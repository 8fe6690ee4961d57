// Image pairs as a ROM hack leaves them: an image of one corpus kind and the same image
// after scattered block edits. A block is rewritten in place with new bytes of the
// image's kind, revised (a few of its bytes changed), grown where it stands (new bytes
// inserted, so all after it moves along), or grown and moved to another place (its old
// bytes with new ones inserted, written over other bytes there, its old place filled).
// The same kind, size, seed and count give the same pair on every machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/corpus.h"

namespace cartpack::test {

struct edited_image {
  std::vector<std::uint8_t> source;
  std::vector<std::uint8_t> target;
};

inline edited_image scattered_block_edits(corpus_kind kind, std::size_t size, std::uint64_t seed,
                                          std::size_t blocks) {
  edited_image pair{make_corpus(kind, size, seed), {}};
  // New bytes of the same kind, from another generator state.
  const std::vector<std::uint8_t> fresh = make_corpus(kind, 1 << 16, seed + 0x5eed);
  std::vector<std::uint8_t>& t = pair.target;
  t = pair.source;
  seeded_random random{seed * 31 + blocks};
  const auto fresh_bytes = [&](std::size_t length) {
    const std::size_t from = random.below(static_cast<std::uint32_t>(fresh.size() - length));
    return std::vector<std::uint8_t>(fresh.begin() + static_cast<std::ptrdiff_t>(from),
                                     fresh.begin() + static_cast<std::ptrdiff_t>(from + length));
  };
  // The block with new bytes put in at a few places.
  const auto grown = [&](std::vector<std::uint8_t> block) {
    const std::uint32_t insertions = 1 + random.below(4);
    for (std::uint32_t k = 0; k < insertions; ++k) {
      const std::vector<std::uint8_t> added = fresh_bytes(1 + random.below(256));
      const std::size_t at = random.below(static_cast<std::uint32_t>(block.size() + 1));
      block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }
    return block;
  };
  for (std::size_t e = 0; e < blocks; ++e) {
    const std::size_t length = 16 + random.below(4096);
    const std::size_t at = random.below(static_cast<std::uint32_t>(t.size() - length));
    const auto place = t.begin() + static_cast<std::ptrdiff_t>(at);
    switch (random.below(4)) {
      case 0: {
        const std::vector<std::uint8_t> added = fresh_bytes(length);
        std::copy(added.begin(), added.end(), place);
        break;
      }
      case 1:
        for (std::size_t k = 0; k < length; ++k) {
          if (random.below(24) == 0) t[at + k] = fresh[random.below(static_cast<std::uint32_t>(fresh.size()))];
        }
        break;
      case 2: {
        const std::vector<std::uint8_t> block = grown(std::vector<std::uint8_t>(place, place + static_cast<std::ptrdiff_t>(length)));
        t.erase(place, place + static_cast<std::ptrdiff_t>(length));
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
        break;
      }
      default: {
        const std::vector<std::uint8_t> block = grown(std::vector<std::uint8_t>(place, place + static_cast<std::ptrdiff_t>(length)));
        std::fill(place, place + static_cast<std::ptrdiff_t>(length), std::uint8_t{0xff});
        // Over other bytes, or past the end as free room the image grows into.
        const std::size_t to = random.below(2) == 0 ? t.size() : random.below(static_cast<std::uint32_t>(t.size()));
        if (t.size() < to + block.size()) t.resize(to + block.size());
        std::copy(block.begin(), block.end(), t.begin() + static_cast<std::ptrdiff_t>(to));
        break;
      }
    }
  }
  return pair;
}

}  // namespace cartpack::test
