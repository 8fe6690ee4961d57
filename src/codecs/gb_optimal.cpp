// The gb format's shortest stream: of all the token sequences the decoder reads back to
// the plain bytes, one of the fewest bytes, behind the same count field and end byte
// 00 as the greedy encoder writes. The tokens it may use:
//   literal  1..127 bytes                                  1 + length bytes
//   copy     1..127 bytes from 1..255 back (never before   2 bytes
//            the start; never 0 back, which reads bytes not yet written)
#include <algorithm>
#include <array>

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

// The parse's tables, in the caller's workspace, sized for 64 KiB (about 1 MB): cost,
// literal_key and copy_stack 256 KiB each, token_length and token_distance 64 KiB each.
struct parse_tables {
  std::array<std::uint32_t, buffer_size + 1> cost;         // fewest token bytes for plain[q .. n)
  std::array<std::uint32_t, buffer_size + 1> literal_key;  // q + cost[q]
  std::array<std::uint32_t, buffer_size + 1> copy_stack;
  std::array<std::uint8_t, buffer_size> token_length;
  std::array<std::uint8_t, buffer_size> token_distance;  // 0: a literal token
  std::array<std::uint16_t, literal_capacity> literal_slots;
};

// The shortest-path parse from the end back to the start. The match at every distance
// is carried from p + 1 to p (it is one longer when the bytes at p agree, else 0), so the
// longest copy at every position costs one pass over the window. A copy may stop at any
// length up to its longest at the same distance, a literal at any length up to 127: both
// are window minima. Equal costs go to the literal, then to the shortest token.
void parse_backward(parse_tables& t, std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  auto& cost = t.cost;
  auto& literal_key = t.literal_key;
  std::array<std::uint8_t, window + 1> agree{};  // by distance: match length at p, at most 127
  sliding_minimum literal{t.literal_slots.data(), literal_capacity - 1};
  prefix_minima copies{t.copy_stack};

  const auto take_in = [&](std::size_t q) {
    literal_key[q] = static_cast<std::uint32_t>(q + cost[q]);
    literal.push(q, literal_key.data());
    copies.push(q, cost.data());
  };
  cost[n] = 0;
  if (n > 0) take_in(n);

  const std::uint8_t* const bytes = plain.data();
  for (std::size_t p = n; p-- > 0;) {
    const std::size_t farthest = std::min(window, p);
    std::uint8_t longest = 0;
    for (std::size_t d = 1; d <= farthest; ++d) {
      const auto grown = static_cast<std::uint8_t>(std::min<std::size_t>(max_token_run, agree[d] + 1u));
      agree[d] = bytes[p] == bytes[p - d] ? grown : std::uint8_t{0};
      longest = std::max(longest, agree[d]);
    }

    literal.drop_past(p + std::min(max_token_run, n - p));
    std::size_t q = literal.least();
    std::size_t best = literal_key[q] - p + 1;
    std::size_t length = q - p;
    std::size_t distance = 0;
    if (longest > 0) {
      q = copies.least_through(p + longest);
      if (2 + cost[q] < best) {
        best = 2 + cost[q];
        length = q - p;
        distance = 1;
        while (agree[distance] < length) ++distance;  // the nearest that reaches so far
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
