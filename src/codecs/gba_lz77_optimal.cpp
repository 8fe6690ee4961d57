// The shortest GBA LZ77 stream: of all the block sequences the VRAM routine reads back
// to the plain bytes, one of the fewest bytes before the padding. The blocks it may use:
//   literal  1 byte                                      1 byte
//   copy     3..18 bytes from 2..4096 back              2 bytes
// and one flag byte before every 8 blocks. A copy at p can stop at any length from 3 to
// the longest match there: the same distance gives every shorter one too.
#include <algorithm>
#include <cassert>
#include <limits>

#include "cartpack/codec.h"
#include "cartpack/gba.h"
#include "codecs/gba_frame.h"
#include "codecs/gba_lz77_search.h"
#include "codecs/gba_workspace.h"

namespace cartpack {
namespace {

constexpr unsigned group_size = 8;
constexpr std::uint32_t unreachable = std::numeric_limits<std::uint32_t>::max() / 2;

// The cost of plain[q .. n) after r blocks (mod 8): the least, or one flag byte more.
std::uint32_t cost_at(const gba_lz77_optimal_workspace& work, std::size_t q, unsigned r) {
  return work.least[q] + ((work.dearer[q] >> r) & 1u);
}

// The shortest-path parse from the end back to the start, over (position, blocks so
// far mod 8): a block written after r blocks costs its bytes, plus the group's flag
// byte when r is 0. Of the 8 costs at a position none is more than one above the least
// (the same blocks from another r meet at most one flag byte more), so each position
// keeps the least and a bit per r.
void parse_backward(std::size_t n, gba_lz77_optimal_workspace& work) {
  work.least[n] = 0;
  work.dearer[n] = 0;
  for (std::size_t p = n; p-- > 0;) {
    // The copies at p: every length up to the longest; the cheapest ending and, for each
    // r, whether every ending that cheap costs one more.
    std::uint32_t copy_least = unreachable;
    unsigned copy_dearer = 0;
    for (std::size_t length = gba_shortest_copy; length <= work.longest[p]; ++length) {
      const std::uint32_t ending = work.least[p + length];
      if (ending < copy_least) {
        copy_least = ending;
        copy_dearer = work.dearer[p + length];
      } else if (ending == copy_least) {
        copy_dearer &= work.dearer[p + length];
      }
    }

    std::uint32_t value[group_size];
    for (unsigned r = 0; r < group_size; ++r) {
      const unsigned next = (r + 1) % group_size;
      const std::uint32_t literal = 1 + cost_at(work, p + 1, next);
      const std::uint32_t copy = 2 + copy_least + ((copy_dearer >> next) & 1u);
      value[r] = (r == 0 ? 1u : 0u) + std::min(literal, copy);
    }
    const std::uint32_t least = *std::min_element(value, value + group_size);
    unsigned dearer = 0;
    for (unsigned r = 0; r < group_size; ++r) {
      assert(value[r] - least <= 1);
      if (value[r] != least) dearer |= 1u << r;
    }
    work.least[p] = least;
    work.dearer[p] = static_cast<std::uint8_t>(dearer);
  }
}

}  // namespace

// The longest match at every position first (the same search as the greedy encoder,
// asked everywhere), then the parse, then the stream along it from the start: at each
// block the literal when it is as cheap as the best, else the shortest copy that is.
encode_result encode_gba_lz77_optimal_in(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                         gba_lz77_optimal_workspace& work) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  {
    gba_lz77_search search(plain, work.search);
    for (std::size_t p = 0; p < n; ++p) {
      const gba_match match = search.longest_at(p);
      work.longest[p] = static_cast<std::uint8_t>(match.length);
      work.distance[p] = static_cast<std::uint16_t>(match.distance);
    }
  }
  parse_backward(n, work);
  const std::size_t length = gba_header_size + cost_at(work, 0, 0);
  if (stream.size() < length) return {codec_status::output_full, 0};

  std::size_t o = gba_header_size;
  std::size_t flags_at = 0;
  unsigned r = 0;
  for (std::size_t p = 0; p < n;) {
    const std::uint32_t flag_byte = r == 0 ? 1 : 0;
    if (r == 0) {
      flags_at = o++;
      stream[flags_at] = 0;
    }
    const unsigned next = (r + 1) % group_size;
    const std::uint32_t target = cost_at(work, p, r);
    std::size_t count = 1;
    if (flag_byte + 1 + cost_at(work, p + 1, next) != target) {
      count = gba_shortest_copy;
      while (flag_byte + 2 + cost_at(work, p + count, next) != target) ++count;
      assert(count <= work.longest[p]);
    }
    if (count == 1) {
      stream[o++] = plain[p];
    } else {
      const std::size_t back = work.distance[p] - std::size_t{1};
      stream[o] = static_cast<std::uint8_t>((count - 3) << 4 | back >> 8);
      stream[o + 1] = static_cast<std::uint8_t>(back & 0xff);
      o += 2;
      stream[flags_at] = static_cast<std::uint8_t>(stream[flags_at] | 0x80u >> r);
    }
    p += count;
    r = next;
  }
  assert(o == length);
  return finish_gba_stream(stream, o, gba_lz77_type, n);
}

encode_result encode_gba_lz77_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                      encoder_workspace& work) {
  return encode_gba_lz77_optimal_in(plain, stream, own_tables<gba_workspace, gba_workspace_bytes>(work).lz77_optimal);
}

}  // namespace cartpack
