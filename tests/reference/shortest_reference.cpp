#include "reference/shortest_reference.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

namespace cartpack::test {
namespace {

constexpr std::size_t unreached = std::numeric_limits<std::size_t>::max();

// Shortest path over plain positions: every token leads forward, so positions in order
// are a topological order. tokens_at(p, relax) calls relax(size, covered) for every token
// that writes plain[p .. p + covered) exactly.
template <typename Tokens>
std::size_t shortest_path(std::size_t n, Tokens tokens_at) {
  std::vector<std::size_t> best(n + 1, unreached);
  best[0] = 0;
  for (std::size_t p = 0; p < n; ++p) {
    if (best[p] == unreached) continue;
    tokens_at(p, [&](std::size_t size, std::size_t covered) {
      if (covered == 0 || covered > n - p) return;
      best[p + covered] = std::min(best[p + covered], best[p] + size);
    });
  }
  return best[n];
}

// The token interpreter: whether the bytes a token writes one by one after plain[0 .. p)
// are plain[p .. p + count). source(written, k) is the k-th byte it writes, given the
// output so far; the check stops at the first byte that differs, so the output so far is
// always plain[0 .. p + k).
template <typename Source>
bool writes_plain(std::span<const std::uint8_t> plain, std::size_t p, std::size_t count, Source source) {
  if (count > plain.size() - p) return false;
  for (std::size_t k = 0; k < count; ++k) {
    if (source(plain.first(p + k), k) != plain[p + k]) return false;
  }
  return true;
}

}  // namespace

std::size_t shortest_default_exhaustive(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  const std::size_t tokens = shortest_path(n, [&](std::size_t p, auto relax) {
    // The bytes a literal or a pattern carries are written out as they stand, so only the
    // next plain bytes can give the plain bytes; likewise a run's value byte.
    for (std::size_t control = 0x01; control <= 0x7f; ++control) {
      if (writes_plain(plain, p, control, [&](auto, std::size_t k) { return plain[p + k]; })) relax(1 + control, control);
    }
    for (std::size_t control = 0x80; control <= 0xff; ++control) {
      const std::size_t mode = (control >> 2) & 31;
      // Counts grow with the count byte: once a token would write past the plain bytes,
      // every larger count does too.
      for (std::size_t count_byte = 0; count_byte <= 0xff; ++count_byte) {
        const std::size_t count = (control & 3) << 8 | count_byte;
        if (count == 0) continue;
        const std::size_t unit = mode == 0 || mode == 31 ? 1 : 2 * mode;
        if (unit > n - p || count > (n - p) / unit) break;
        if (mode == 0) {
          const std::uint8_t value = plain[p];
          if (writes_plain(plain, p, count, [&](auto, std::size_t) { return value; })) relax(3, count);
        } else if (mode == 31) {
          for (std::size_t start = 0; start < p; ++start) {
            if (writes_plain(plain, p, count, [&](auto written, std::size_t k) { return written[start + k]; })) {
              relax(4, count);
            }
          }
        } else {
          const std::size_t width = 2 * mode;
          if (writes_plain(plain, p, width * count, [&](auto, std::size_t k) { return plain[p + k % width]; })) {
            relax(2 + width, width * count);
          }
        }
      }
    }
  });
  return tokens + 1;  // the end marker
}

std::size_t shortest_gb_exhaustive(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  const std::size_t tokens = shortest_path(n, [&](std::size_t p, auto relax) {
    for (std::size_t control = 0x01; control <= 0x7f; ++control) {
      if (writes_plain(plain, p, control, [&](auto, std::size_t k) { return plain[p + k]; })) relax(1 + control, control);
    }
    for (std::size_t control = 0x81; control <= 0xff; ++control) {
      const std::size_t length = control & 0x7f;
      // A distance past the output so far is refused by the decoder.
      for (std::size_t distance = 1; distance <= std::min<std::size_t>(255, p); ++distance) {
        if (writes_plain(plain, p, length, [&](auto written, std::size_t) { return written[written.size() - distance]; })) {
          relax(2, length);
        }
      }
    }
  });
  return 2 + tokens + 1;  // the count field and the end byte
}

std::size_t shortest_run_length_exhaustive(std::span<const std::uint8_t> plain, bool rampart) {
  const std::size_t n = plain.size();
  const std::size_t tokens = shortest_path(n, [&](std::size_t p, auto relax) {
    for (std::size_t control = 0x00; control <= 0xfe; ++control) {
      if (control == 0x7f && !rampart) continue;  // the pointer code
      if (control < 0x80) {
        if (control == 0) continue;
        const std::uint8_t value = plain[p];
        if (writes_plain(plain, p, control, [&](auto, std::size_t) { return value; })) relax(2, control);
        continue;
      }
      const std::size_t length = control == 0x80 ? (rampart ? 256 : 0) : control - 0x80;
      if (length == 0) continue;
      if (writes_plain(plain, p, length, [&](auto, std::size_t k) { return plain[p + k]; })) relax(1 + length, length);
    }
  });
  return tokens + 1;
}

std::size_t shortest_oni2_exhaustive(std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> groups(plain.begin(), plain.end());
  if (groups.size() % 2 == 1 || groups.empty()) groups.push_back(0);
  if (groups.size() % 2 == 1) groups.push_back(0);
  // Pair codes b << 2 | a in order; the decoder's previous pair code starts as (0, 0).
  std::vector<unsigned> codes;
  for (std::size_t g = 0; g < groups.size(); g += 2) {
    for (int shift = 6; shift >= 0; shift -= 2) {
      codes.push_back(((groups[g + 1] >> shift) & 3u) << 2 | ((groups[g] >> shift) & 3u));
    }
  }
  // Fewest bits for the codes so far, by the previous pair code the decoder then holds.
  std::vector<std::size_t> bits(16, unreached);
  bits[0] = 0;
  for (const unsigned code : codes) {
    std::vector<std::size_t> next(16, unreached);
    for (unsigned previous = 0; previous < 16; ++previous) {
      if (bits[previous] == unreached) continue;
      // A new code: any of the 16 values, kept when it is the plain one.
      for (unsigned value = 0; value < 16; ++value) {
        if (value == code) next[value] = std::min(next[value], bits[previous] + 5);
      }
      // A repeat gives the previous code.
      if (previous == code) next[previous] = std::min(next[previous], bits[previous] + 1);
    }
    bits = next;
  }
  return 2 + (*std::min_element(bits.begin(), bits.end()) + 7) / 8;
}

std::size_t shortest_sprite_exhaustive(std::span<const std::uint8_t> plain) {
  std::size_t total = 1;  // the end marker
  for (std::size_t g = 0; g + 8 <= plain.size(); g += 8) {
    std::size_t best = unreached;
    for (unsigned mask = 0x01; mask <= 0xff; ++mask) {
      for (unsigned common = 0; common <= 0xff; ++common) {
        bool gives = true;
        for (std::size_t k = 0; k < 8 && gives; ++k) {
          // A clear bit takes the next stored byte, which can be the plain byte; a set one
          // writes the common byte.
          if ((mask & (0x80u >> k)) != 0) gives = plain[g + k] == common;
        }
        if (gives) best = std::min(best, 2 + 8 - static_cast<std::size_t>(std::popcount(mask)));
      }
    }
    total += best;
  }
  return total;
}

std::size_t shortest_nametable_exhaustive(std::span<const std::uint8_t> plain) {
  std::size_t total = 1;  // the end marker
  for (std::size_t g = 0; g + 32 <= plain.size(); g += 32) {
    std::vector<unsigned> words(16);
    for (std::size_t k = 0; k < 16; ++k) words[k] = plain[g + 2 * k] | unsigned{plain[g + 2 * k + 1]} << 8;
    std::vector<unsigned> values(words);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    // Pairs taken from the last back to the first: a pair's bits that no later pair sets
    // decide their words, which must then hold its value; bits a later pair sets are free.
    // decided is the set of words some later pair sets; best[decided] the fewest bytes for
    // the pairs before them and the raw words (the words no pair sets). A pair whose
    // value is in no undecided word, or that decides nothing new, leaves the set as it
    // was for 4 more bytes, so it never shortens a record.
    std::vector<std::size_t> best(1u << 16, unreached);
    for (unsigned decided = 0xffff + 1; decided-- > 0;) {
      std::size_t here = 2 * (16 - static_cast<std::size_t>(std::popcount(decided)));  // the rest raw
      for (const unsigned value : values) {
        unsigned holding = 0;
        for (std::size_t k = 0; k < 16; ++k) {
          if (words[k] == value) holding |= 0x8000u >> k;
        }
        const unsigned open = holding & ~decided;
        for (unsigned newly = open; newly != 0; newly = (newly - 1) & open) {
          here = std::min(here, 4 + best[decided | newly]);
        }
      }
      best[decided] = here;
    }
    total += 1 + best[0];  // the count byte
  }
  return total;
}

std::size_t shortest_default_plain(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  std::vector<std::size_t> cost(n + 1, 0);
  // agree[j]: how far plain from j agrees with plain from p (at most 1023), for j < p;
  // at p it follows from the row at p + 1: one more than agree(j + 1, p + 1) where the
  // bytes at j and p are equal, else 0.
  std::vector<std::size_t> agree(n + 1, 0);
  for (std::size_t p = n; p-- > 0;) {
    std::size_t best = unreached;
    for (std::size_t length = 1; length <= std::min<std::size_t>(127, n - p); ++length) {
      best = std::min(best, 1 + length + cost[p + length]);
    }
    for (std::size_t count = 1; count <= std::min<std::size_t>(1023, n - p); ++count) {
      if (plain[p + count - 1] != plain[p]) break;
      best = std::min(best, 3 + cost[p + count]);
    }
    for (std::size_t mode = 1; mode <= 30; ++mode) {
      const std::size_t width = 2 * mode;
      for (std::size_t count = 1; count <= 1023 && width * count <= n - p; ++count) {
        bool repeats = true;
        for (std::size_t k = width * (count - 1); k < width * count && repeats; ++k) {
          repeats = plain[p + k] == plain[p + k % width];
        }
        if (!repeats) break;
        best = std::min(best, 2 + width + cost[p + width * count]);
      }
    }
    std::size_t longest = 0;
    for (std::size_t start = 0; start < p; ++start) {
      agree[start] = plain[start] == plain[p] ? std::min<std::size_t>(1023, 1 + agree[start + 1]) : 0;
      longest = std::max(longest, agree[start]);
    }
    for (std::size_t count = 1; count <= longest; ++count) best = std::min(best, 4 + cost[p + count]);
    cost[p] = best;
  }
  return cost[0] + 1;
}

std::size_t shortest_gb_plain(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  std::vector<std::size_t> cost(n + 1, 0);
  for (std::size_t p = n; p-- > 0;) {
    std::size_t best = unreached;
    for (std::size_t length = 1; length <= std::min<std::size_t>(127, n - p); ++length) {
      best = std::min(best, 1 + length + cost[p + length]);
    }
    for (std::size_t distance = 1; distance <= std::min<std::size_t>(255, p); ++distance) {
      for (std::size_t length = 1; length <= std::min<std::size_t>(127, n - p); ++length) {
        // Byte by byte: the copy's k-th byte is the plain byte distance before it.
        if (plain[p + length - 1] != plain[p + length - 1 - distance]) break;
        best = std::min(best, 2 + cost[p + length]);
      }
    }
    cost[p] = best;
  }
  return 2 + cost[0] + 1;
}

}  // namespace cartpack::test
