// The gb format's shortest stream: of all the token sequences the decoder reads back to
// the plain bytes, one of the fewest bytes, behind the same count field and end byte
// 00 as the greedy encoder writes. The tokens it may use:
//   literal  1..127 bytes                                  1 + length bytes
//   copy     1..127 bytes from 1..255 back (never before   2 bytes
//            the start; never 0 back, which reads bytes not yet written)
#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cartpack/codec.h"
#include "codecs/gb_layout.h"
#include "codecs/literal_tokens.h"
#include "codecs/shortest_path.h"
#include "codecs/workspace.h"

namespace cartpack {
namespace {

using namespace gb_layout;

constexpr std::size_t literal_capacity = 128;
static_assert(literal_capacity > max_token_run);

// The most stream bytes the tokens of 64 KiB take: all literals.
constexpr std::size_t most_cost = buffer_size + (buffer_size + max_token_run - 1) / max_token_run;

// The parse's tables, in the caller's workspace, sized for 64 KiB (about 1 MB): cost,
// literal_key and nearest_of_cost 256 KiB each, token_length and token_distance 64 KiB each.
struct parse_tables {
  std::array<std::uint32_t, buffer_size + 1> cost;         // fewest token bytes for plain[q .. n)
  std::array<std::uint32_t, buffer_size + 1> literal_key;  // q + cost[q]
  std::array<std::uint32_t, most_cost + 1> nearest_of_cost;  // by cost: the nearest position after p holding it
  std::array<std::uint8_t, buffer_size> token_length;
  std::array<std::uint8_t, buffer_size> token_distance;  // 0: a literal token
  std::array<std::uint16_t, literal_capacity> literal_slots;
};

// The match length at every distance, carried from p + 1 to p: one longer when the bytes
// at p agree, else 0, at most 127. Kept nearest distance last: the lane of distance d is
// lanes - d, so lane k reads plain[p - lanes + k] and a sweep runs forward over the bytes.
// Lane 0 (distance 256, past the window) stays 0.
struct match_lanes {
  static constexpr std::size_t lanes = window + 1;
  alignas(16) std::array<std::uint8_t, lanes> agree{};

  std::uint8_t at(std::size_t distance) const { return agree[lanes - distance]; }

  // Near the start, where only distances 1 .. p reach: lanes past them are 0. Returns
  // the longest match.
  std::uint8_t step_near_start(const std::uint8_t* bytes, std::size_t p) {
    const std::size_t first = lanes - std::min(window, p);  // lane of the farthest distance that reaches
    std::uint8_t longest = 0;
    for (std::size_t k = 0; k < lanes; ++k) {
      const auto grown = static_cast<std::uint8_t>(std::min<std::size_t>(max_token_run, agree[k] + 1u));
      agree[k] = k >= first && bytes[p] == bytes[p + k - lanes] ? grown : std::uint8_t{0};
      longest = std::max(longest, agree[k]);
    }
    return longest;
  }

  // Every distance of the window reaches (p >= 256). Returns the longest match.
  std::uint8_t step(const std::uint8_t* bytes, std::size_t p) {
#if defined(__SSE2__)
    const std::uint8_t* const back = bytes + p - lanes;
    const __m128i here = _mm_set1_epi8(static_cast<char>(bytes[p]));
    const __m128i one = _mm_set1_epi8(1);
    const __m128i cap = _mm_set1_epi8(static_cast<char>(max_token_run));
    const __m128i every = _mm_set1_epi8(-1);
    __m128i longest = _mm_setzero_si128();
    for (std::size_t k = 0; k < lanes; k += 16) {
      __m128i* const slot = reinterpret_cast<__m128i*>(agree.data() + k);
      const __m128i lanes_in = k == 0 ? _mm_slli_si128(every, 1) : every;  // all but lane 0
      const __m128i equal = _mm_and_si128(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(back + k)), here), lanes_in);
      const __m128i grown = _mm_min_epu8(_mm_add_epi8(_mm_load_si128(slot), one), cap);
      const __m128i kept = _mm_and_si128(grown, equal);
      _mm_store_si128(slot, kept);
      longest = _mm_max_epu8(longest, kept);
    }
    longest = _mm_max_epu8(longest, _mm_srli_si128(longest, 8));
    longest = _mm_max_epu8(longest, _mm_srli_si128(longest, 4));
    longest = _mm_max_epu8(longest, _mm_srli_si128(longest, 2));
    longest = _mm_max_epu8(longest, _mm_srli_si128(longest, 1));
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(longest) & 0xff);
#else
    return step_near_start(bytes, p);
#endif
  }

  // The nearest distance whose match reaches length (one must).
  std::size_t nearest_reaching(std::size_t length) const {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(length));
    for (std::size_t k = lanes; k > 0; k -= 16) {
      const __m128i held = _mm_load_si128(reinterpret_cast<const __m128i*>(agree.data() + k - 16));
      const auto reaching =
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(held, wanted), held)));
      if (reaching != 0) return lanes - (k - 16 + 31 - static_cast<std::size_t>(std::countl_zero(reaching)));
    }
    return 0;
#else
    std::size_t distance = 1;
    while (at(distance) < length) ++distance;
    return distance;
#endif
  }
};
static_assert(match_lanes::lanes % 16 == 0);

// The shortest-path parse from the end back to the start. The longest copy at every
// distance comes from the match lanes, one sweep over the window a position. A literal
// may stop at any length up to 127: a window minimum. A copy may stop at any length up to
// its longest at the same distance, and the cost never grows from one position to the
// next (the first token of plain[q .. n), one byte shorter, or gone when it covered one
// byte, codes plain[q + 1 .. n) for no more bytes; a copy keeps its distance), so the least
// cost a copy reaches is the one at its far end, and the nearest position holding that
// cost is where the shortest such copy ends. Equal costs go to the literal, then to the
// shortest token, and a copy takes the nearest distance that reaches.
void parse_backward(parse_tables& t, std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  auto& cost = t.cost;
  auto& literal_key = t.literal_key;
  match_lanes matches;
  sliding_minimum literal{t.literal_slots.data(), literal_capacity - 1};

  const auto take_in = [&](std::size_t q) {
    literal_key[q] = static_cast<std::uint32_t>(q + cost[q]);
    literal.push(q, literal_key.data());
    t.nearest_of_cost[cost[q]] = static_cast<std::uint32_t>(q);
  };
  cost[n] = 0;
  if (n > 0) take_in(n);

  const std::uint8_t* const bytes = plain.data();
  for (std::size_t p = n; p-- > 0;) {
    const std::uint8_t longest = p > window ? matches.step(bytes, p) : matches.step_near_start(bytes, p);

    literal.drop_past(p + std::min(max_token_run, n - p));
    std::size_t q = literal.least();
    std::size_t best = literal_key[q] - p + 1;
    std::size_t length = q - p;
    std::size_t distance = 0;
    if (longest > 0) {
      q = t.nearest_of_cost[cost[p + longest]];
      if (2 + cost[q] < best) {
        best = 2 + cost[q];
        length = q - p;
        distance = matches.nearest_reaching(length);
      }
    }
    cost[p] = static_cast<std::uint32_t>(best);
    t.token_length[p] = static_cast<std::uint8_t>(length);
    t.token_distance[p] = static_cast<std::uint8_t>(distance);
    if (p > 0) take_in(p);
  }
}

}  // namespace

encode_result encode_gb_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                encoder_workspace& work) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  parse_tables& t = own_tables<parse_tables, gb_workspace>(work);
  parse_backward(t, plain);
  // The count covers the tokens and the end byte; the field holds at most 65,535.
  const std::size_t count = std::size_t{t.cost[0]} + 1;
  if (count > max_count || stream.size() < field_size + count) return {codec_status::output_full, 0};

  stream[0] = static_cast<std::uint8_t>(count >> 8);
  stream[1] = static_cast<std::uint8_t>(count & 0xff);
  std::size_t o = field_size;
  pending_literals literals{plain, stream, literal_base, max_token_run};
  for (std::size_t p = 0; p < n;) {
    const std::size_t length = t.token_length[p];
    if (t.token_distance[p] == 0) {
      literals.take(p, length, o);  // one token: the parse never makes a literal longer than 127
      literals.flush(o);
      continue;
    }
    stream[o] = static_cast<std::uint8_t>(copy_base | length);
    stream[o + 1] = t.token_distance[p];
    o += 2;
    p += length;
  }
  stream[o] = end_byte;
  return {codec_status::ok, o + 1};
}

}  // namespace cartpack
