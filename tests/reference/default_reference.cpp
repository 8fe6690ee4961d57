/*
 * Encodes plain bytes greedily into copies, byte runs, repeated two- and four-byte patterns and
 * literal blocks, closed by a 0x00 byte. Each turn measures what could start at p, with the
 * brute-force search supplying the copy at p and the one at p + 1, then either writes one token or
 * holds back one byte. Held literals are just a start s and a count q into plain, so they must be
 * flushed before a token goes out and once more at the end.
 */
#include "reference/default_reference.h"

namespace cartpack::test {
// Tries the starts 0 .. at - 1 in increasing order against the data at `at`; a start
// replaces the best only when strictly longer; the search ends once one reaches 1023.
reference_match longest_match_reference(std::span<const std::uint8_t> plain, std::size_t at) {
  const std::size_t n = plain.size();
  reference_match best{0, 0};
  for (std::size_t j = 0; j < at; ++j) {
    // The compared stretch may run past at, so a copy can overlap the bytes it produces: five
    // equal bytes give length 4 from start 0 at position 1.
    std::size_t k = 0;
    while (at + k < n && k < 1023 && plain[j + k] == plain[at + k]) ++k;
    if (k > best.length) best = {k, j};
    if (best.length == 1023) break;
  }
  return best;
}

std::vector<std::uint8_t> encode_default_reference(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  std::vector<std::uint8_t> out;
  std::size_t p = 0;
  std::size_t q = 0;
  std::size_t s = 0;
  // Callers flush only with q > 0, since a count byte of 0 would equal the end marker.
  const auto flush = [&] {
    out.push_back(static_cast<std::uint8_t>(q));
    for (std::size_t i = 0; i < q; ++i) out.push_back(plain[s + i]);
    q = 0;
  };

  while (p < n) {
    // 1. match at p, 2. lookahead at p + 1.
    const reference_match first = p == 0 ? reference_match{0, 0} : longest_match_reference(plain, p);
    const std::size_t len1 = first.length;
    const std::size_t j1 = first.start;
    const std::size_t len2 = p + 1 == n ? 0 : longest_match_reference(plain, p + 1).length;

    // 3. run at p: never the last plain byte.
    std::size_t r = 1;
    for (std::size_t x = p + 1; x < n - 1; ++x) {
      if (plain[x] != plain[x - 1]) break;
      ++r;
      if (r == 1023) break;
    }
    // 4. two-byte pattern at p.
    std::size_t w = 1;
    // The n >= 2 test keeps n - 2 from wrapping. Twelve bytes of ababab... give w = 5, as x stops
    // at 8 and the last pair is left over.
    for (std::size_t x = p + 2; n >= 2 && x < n - 2; x += 2) {
      if (plain[x] != plain[x - 2] || plain[x + 1] != plain[x - 1]) break;
      ++w;
      if (w == 1023) break;
    }
    // 5. four-byte pattern at p.
    std::size_t g = 1;
    for (std::size_t x = p + 4; n >= 4 && x < n - 4; x += 4) {
      if (plain[x] != plain[x - 4] || plain[x + 1] != plain[x - 3] || plain[x + 2] != plain[x - 2] ||
          plain[x + 3] != plain[x - 1]) {
        break;
      }
      ++g;
      if (g == 1023) break;
    }

    // 6. choose: in table order, a later candidate must cover strictly more.
    int choice = 0;
    // best counts plain bytes, not repeats: r = 10 holds against w = 5, as 2 * 5 is not more.
    // Choice 2 only holds the byte at p, so that the longer copy can start at p + 1.
    std::size_t best = 0;
    if (len1 >= 5 && len1 > best) choice = 1, best = len1;
    if (len2 >= 5 && len2 > best) choice = 2, best = len2;
    if (r >= 4 && r > best) choice = 3, best = r;
    if (w >= 5 && 2 * w > best) choice = 4, best = 2 * w;
    if (g >= 7 && 4 * g > best) choice = 5, best = 4 * g;

    // 7. act.
    if (choice == 0 || choice == 2) {
      if (q == 127) flush();
      if (q == 0) s = p;
      ++q;
      ++p;
      continue;
    }
    if (q > 0) flush();
    if (choice == 1) {
      // The first byte carries the length's bits above the low eight, so 300 gives 0xfd 0x2c; the
      // start follows low byte first.
      out.insert(out.end(), {static_cast<std::uint8_t>(0xfc + len1 / 256), static_cast<std::uint8_t>(len1 % 256),
                             static_cast<std::uint8_t>(j1 % 256), static_cast<std::uint8_t>(j1 / 256)});
      p += len1;
    } else if (choice == 3) {
      out.insert(out.end(), {static_cast<std::uint8_t>(0x80 + r / 256), static_cast<std::uint8_t>(r % 256), plain[p]});
      p += r;
    } else if (choice == 4) {
      out.insert(out.end(), {static_cast<std::uint8_t>(0x84 + w / 256), static_cast<std::uint8_t>(w % 256), plain[p],
                             plain[p + 1]});
      p += 2 * w;
    } else {
      out.insert(out.end(), {static_cast<std::uint8_t>(0x88 + g / 256), static_cast<std::uint8_t>(g % 256), plain[p],
                             plain[p + 1], plain[p + 2], plain[p + 3]});
      p += 4 * g;
    }
  }
  if (q > 0) flush();
  out.push_back(0x00);
  return out;
}

}  // namespace cartpack::test
