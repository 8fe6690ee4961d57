/*
 * Produces greedy LZ77 and run-length streams, measures how many bytes the blocks of such streams
 * take, and computes the shortest possible sizes. The encoders write a four-byte header, then
 * blocks, then zero padding. The shortest sizes come from tables indexed by plain position and
 * filled in increasing order, so an entry is final before anything is built on it. Each format has
 * two such searches, one trying block encodings and one working from measured match or run
 * lengths, and both start at 4 for the header.
 */
#include "reference/gba_reference.h"

#include <algorithm>
#include <limits>

namespace cartpack::reference {
namespace {

// Marks a table entry no sequence of blocks has led to yet. Adding a block's size to it would wrap
// to a small number and win the minimum, so the LZ77 searches skip such entries.
constexpr std::size_t unreached = std::numeric_limits<std::size_t>::max();

// Replaces whatever the stream held, so it must come first. The size takes three bytes, low first:
// 0x012345 is written 45 23 01.
void put_header(std::vector<std::uint8_t>& stream, std::uint8_t type, std::size_t size) {
  stream = {type, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
            static_cast<std::uint8_t>(size >> 16)};
}

void pad(std::vector<std::uint8_t>& stream) {
  while (stream.size() % 4 != 0) stream.push_back(0);
}

std::size_t declared_size(std::span<const std::uint8_t> stream) {
  return stream[1] | std::size_t{stream[2]} << 8 | std::size_t{stream[3]} << 16;
}

// Whether the count bytes a block writes one by one after plain[0 .. p) are plain[p ..
// p + count). source(written, k) is its k-th byte, given the output so far (always
// plain[0 .. p + k), as the check stops at the first byte that differs).
template <typename Source>
bool writes_plain(std::span<const std::uint8_t> plain, std::size_t p, std::size_t count, Source source) {
  // Needs p <= plain.size(), or the subtraction wraps. Refusing blocks that run past the end also
  // keeps the callers' table writes in bounds.
  if (count > plain.size() - p) return false;
  for (std::size_t k = 0; k < count; ++k) {
    if (source(plain.first(p + k), k) != plain[p + k]) return false;
  }
  return true;
}

}  // namespace

gba_match gba_lz77_find_match(std::span<const std::uint8_t> plain, std::size_t p) {
  gba_match best{0, 0};
  // Starting at 2 leaves out copies from 1 back, and at p below 2 there is nothing to try. Among
  // equally long matches the nearest is kept, since distances grow and a tie does not replace.
  for (std::size_t distance = 2; distance <= std::min<std::size_t>(4096, p); ++distance) {
    std::size_t length = 0;
    while (length < 18 && p + length < plain.size() && plain[p - distance + length] == plain[p + length]) ++length;
    if (length > best.length) best = {length, distance};
  }
  if (best.length < 3) return {0, 0};
  return best;
}

std::vector<std::uint8_t> gba_lz77_encode(std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> stream;
  put_header(stream, 0x10, plain.size());
  std::size_t p = 0;
  while (p < plain.size()) {
    // The flag byte is reserved before its up to eight blocks are known. It is kept as an index
    // because push_back may move the stream's storage.
    const std::size_t flags_at = stream.size();
    stream.push_back(0);
    for (int block = 0; block < 8 && p < plain.size(); ++block) {
      const gba_match match = gba_lz77_find_match(plain, p);
      if (match.length == 0) {
        stream.push_back(plain[p]);
        ++p;
        continue;
      }
      // Four bits hold the length less 3 and twelve the distance less 1. Length 5 at distance 300
      // gives back = 0x12b, so the bytes are 0x21 0x2b.
      const std::size_t back = match.distance - 1;
      stream.push_back(static_cast<std::uint8_t>((match.length - 3) << 4 | back >> 8));
      stream.push_back(static_cast<std::uint8_t>(back & 0xff));
      stream[flags_at] = static_cast<std::uint8_t>(stream[flags_at] | 0x80 >> block);
      p += match.length;
    }
  }
  pad(stream);
  return stream;
}

std::vector<std::uint8_t> gba_rl_encode(std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> stream;
  put_header(stream, 0x30, plain.size());
  std::vector<std::uint8_t> literals;
  // The stored count is one less than the real one, so 1 to 128 literals become 0 to 127. An empty
  // block has no encoding, hence the early return.
  const auto flush = [&] {
    if (literals.empty()) return;
    stream.push_back(static_cast<std::uint8_t>(literals.size() - 1));
    stream.insert(stream.end(), literals.begin(), literals.end());
    literals.clear();
  };
  std::size_t p = 0;
  while (p < plain.size()) {
    if (literals.size() == 128) flush();
    // A run is capped at 130 because length less 3 must fit in seven bits. Runs of two join the
    // literals.
    std::size_t run = 1;
    while (run < 130 && p + run < plain.size() && plain[p + run] == plain[p]) ++run;
    if (run >= 3) {
      flush();
      stream.push_back(static_cast<std::uint8_t>(0x80 | (run - 3)));
      stream.push_back(plain[p]);
      p += run;
    } else {
      literals.push_back(plain[p]);
      ++p;
    }
  }
  flush();
  pad(stream);
  return stream;
}

std::size_t gba_lz77_read_length(std::span<const std::uint8_t> stream) {
  const std::size_t size = declared_size(stream);
  std::size_t i = 4;
  std::size_t o = 0;
  // A flag byte may serve fewer than eight blocks, so the inner loop also stops once the declared
  // size is reached. Malformed input is not checked for: a stream that ends early would be read
  // out of bounds.
  while (o < size) {
    const std::uint8_t flags = stream[i++];
    for (int block = 0; block < 8 && o < size; ++block) {
      if ((flags & (0x80 >> block)) == 0) {
        ++i;
        ++o;
      } else {
        o += (stream[i] >> 4) + 3;
        i += 2;
      }
    }
  }
  return i;
}

std::size_t gba_rl_read_length(std::span<const std::uint8_t> stream) {
  const std::size_t size = declared_size(stream);
  std::size_t i = 4;
  std::size_t o = 0;
  while (o < size) {
    const std::uint8_t flag = stream[i];
    if (flag & 0x80) {
      o += (flag & 0x7f) + 3;
      i += 2;
    } else {
      o += flag + 1;
      i += 1 + flag + 1;
    }
  }
  return i;
}

std::size_t shortest_gba_lz77_exhaustive(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  // best[p * 8 + r]: fewest bytes for plain[0 .. p) in r blocks (mod 8), header included.
  std::vector<std::size_t> best((n + 1) * 8, unreached);
  best[0] = 4;
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t r = 0; r < 8; ++r) {
      if (best[p * 8 + r] == unreached) continue;
      // A block that opens a new group of eight pays for the flag byte, which is why the table
      // must track r. One plain byte costs 4 + 1 + 1 = 6.
      const std::size_t flag = r == 0 ? 1 : 0;
      const auto relax = [&](std::size_t size, std::size_t covered) {
        std::size_t& to = best[(p + covered) * 8 + (r + 1) % 8];
        to = std::min(to, best[p * 8 + r] + flag + size);
      };
      // A literal writes its byte as it stands: only the next plain byte gives the plain bytes.
      relax(1, 1);
      // Every copy the decoder takes here: each count field, each displacement whose
      // distance reaches no further back than the output's start, 1 back left out.
      for (std::size_t count_field = 0; count_field < 16; ++count_field) {
        for (std::size_t displacement = 1; displacement < 4096 && displacement < p; ++displacement) {
          const std::size_t count = count_field + 3;
          const std::size_t distance = displacement + 1;
          if (writes_plain(plain, p, count, [&](auto written, std::size_t) { return written[written.size() - distance]; })) {
            relax(2, count);
          }
        }
      }
    }
  }
  // Any number of blocks may end the stream, so the best of the eight remainders counts. Empty
  // input gives 4.
  return *std::min_element(best.begin() + static_cast<std::ptrdiff_t>(n * 8), best.end());
}

std::size_t shortest_gba_lz77_plain(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  std::vector<std::size_t> best((n + 1) * 8, unreached);
  best[0] = 4;
  for (std::size_t p = 0; p < n; ++p) {
    // The longest match at p over every distance, byte by byte: a copy's k-th byte is
    // the plain byte distance before it.
    std::size_t longest = 0;
    for (std::size_t distance = 2; distance <= std::min<std::size_t>(4096, p); ++distance) {
      std::size_t length = 0;
      while (length < 18 && p + length < n && plain[p + length] == plain[p + length - distance]) ++length;
      longest = std::max(longest, length);
    }
    for (std::size_t r = 0; r < 8; ++r) {
      const std::size_t from = best[p * 8 + r];
      if (from == unreached) continue;
      const std::size_t next = (r + 1) % 8;
      const std::size_t flag = r == 0 ? 1 : 0;
      best[(p + 1) * 8 + next] = std::min(best[(p + 1) * 8 + next], from + flag + 1);
      // A prefix of a match is a match too, so every length from 3 up to the longest is open at
      // the same price. Shorter ones matter because they can let a better block start earlier.
      for (std::size_t length = 3; length <= longest; ++length) {
        best[(p + length) * 8 + next] = std::min(best[(p + length) * 8 + next], from + flag + 2);
      }
    }
  }
  return *std::min_element(best.begin() + static_cast<std::ptrdiff_t>(n * 8), best.end());
}

std::size_t shortest_gba_rl_exhaustive(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  std::vector<std::size_t> best(n + 1, unreached);
  best[0] = 4;
  // No unreached test is needed here: a one-byte literal always leads from p to p + 1, so best[p]
  // is set when its turn comes.
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t flag = 0; flag <= 0xff; ++flag) {
      if (flag < 0x80) {
        // The bytes of a literal are written as they stand.
        const std::size_t count = flag + 1;
        if (writes_plain(plain, p, count, [&](auto, std::size_t k) { return plain[p + k]; })) {
          best[p + count] = std::min(best[p + count], best[p] + 1 + count);
        }
        continue;
      }
      // A run's value byte too: only the byte at p can give the plain bytes.
      const std::size_t count = (flag & 0x7f) + 3;
      const std::uint8_t value = plain[p];
      if (writes_plain(plain, p, count, [&](auto, std::size_t) { return value; })) {
        best[p + count] = std::min(best[p + count], best[p] + 2);
      }
    }
  }
  return best[n];
}

std::size_t shortest_gba_rl_plain(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  std::vector<std::size_t> best(n + 1, unreached);
  best[0] = 4;
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t length = 1; length <= std::min<std::size_t>(128, n - p); ++length) {
      best[p + length] = std::min(best[p + length], best[p] + 1 + length);
    }
    // Lengths 1 and 2 are walked just to check the bytes. Four equal bytes cost 4 + 2 = 6 as a
    // run, against 4 + 5 = 9 as a literal.
    for (std::size_t length = 1; length <= std::min<std::size_t>(130, n - p); ++length) {
      if (plain[p + length - 1] != plain[p]) break;
      if (length >= 3) best[p + length] = std::min(best[p + length], best[p] + 2);
    }
  }
  return best[n];
}

}  // namespace cartpack::reference
