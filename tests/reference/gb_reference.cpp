/*
 * Encodes plain bytes greedily into literal blocks and copies from the last 255 bytes, behind a
 * two-byte count. The encoder searches at p and at p + 1, and holds the byte at p as a literal
 * when waiting gives a longer copy or no copy of two bytes exists. Held literals are flushed
 * before a copy and at the end.
 */
#include "reference/gb_reference.h"

namespace cartpack::reference {

gb_match gb_find_match(std::span<const std::uint8_t> plain, std::size_t x) {
  const std::size_t n = plain.size();
  gb_match best{0, 0};
  const std::size_t first = x >= 255 ? x - 255 : 0;
  for (std::size_t j = first; j < x; ++j) {
    std::size_t count = 0;
    while (x + count < n && count < 127 && plain[j + count] == plain[x + count]) ++count;
    if (count > best.length) best = {count, j};
    if (best.length == 127) break;
  }
  return best;
}

std::vector<std::uint8_t> gb_encode(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  std::vector<std::uint8_t> stream(2, 0);
  std::size_t p = 0;
  std::size_t pending = 0;
  std::size_t pending_start = 0;
  const auto flush = [&] {
    stream.push_back(static_cast<std::uint8_t>(pending));
    for (std::size_t k = 0; k < pending; ++k) stream.push_back(plain[pending_start + k]);
    pending = 0;
  };
  while (p < n) {
    const gb_match at_p = gb_find_match(plain, p);
    const std::size_t len2 = p + 1 < n ? gb_find_match(plain, p + 1).length : 0;
    // A tie goes to the copy at p: lengths 4 and 4 copy now, 4 and 5 hold one byte first.
    if (at_p.length >= 2 && at_p.length >= len2) {
      if (pending > 0) flush();
      stream.push_back(static_cast<std::uint8_t>(0x80 | at_p.length));
      stream.push_back(static_cast<std::uint8_t>(p - at_p.start));
      p += at_p.length;
    } else {
      if (pending == 127) flush();
      if (pending == 0) pending_start = p;
      ++pending;
      ++p;
    }
  }
  if (pending > 0) flush();
  stream.push_back(0x00);
  // The count takes in the end byte but not its own two bytes, so it is filled in last, high byte
  // first.
  const std::size_t count = stream.size() - 2;
  stream[0] = static_cast<std::uint8_t>(count >> 8);
  stream[1] = static_cast<std::uint8_t>(count & 0xff);
  return stream;
}

}  // namespace cartpack::reference
