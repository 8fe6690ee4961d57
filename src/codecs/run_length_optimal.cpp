// The shortest streams of the rampart and gyruss formats: of all the token sequences the
// decoder reads back to the plain bytes, one of the fewest bytes, then the end marker ff.
// The tokens they may use:
//   run      1..127 of one byte (rampart), 1..126 (gyruss)   2 bytes
//   literal  1..126 bytes (81..fe)                           1 + length bytes
//   literal  256 bytes (80, rampart only)                    257 bytes
// Never a token of count 0 (run 00, gyruss 80), never the gyruss pointer code 7f.
#include <algorithm>
#include <array>

#include "cartpack/codec.h"
#include "codecs/literal_tokens.h"
#include "codecs/run_length_layout.h"
#include "codecs/shortest_path.h"
#include "codecs/workspace.h"

namespace cartpack {
namespace {

using namespace run_length_layout;

constexpr std::size_t capacity = 128;  // more than any window holds

// The parse's tables, in the caller's workspace, sized for 64 KiB (about 700 KB): cost and
// literal_key 256 KiB each, token_length 128 KiB, token_is_run 64 KiB.
struct parse_tables {
  std::array<std::uint32_t, buffer_size + 1> cost;  // fewest stream bytes for plain[q .. n)
  std::array<std::uint32_t, buffer_size + 1> literal_key;  // q + cost[q]
  std::array<std::uint16_t, buffer_size> token_length;
  std::array<std::uint8_t, buffer_size> token_is_run;
  std::array<std::uint16_t, capacity> literal_slots;
  std::array<std::uint16_t, capacity> run_slots;
};

// The shortest-path parse from the end back to the start: a run may stop anywhere up to
// the longest run the format has, a literal anywhere up to 126 bytes; both are window
// minima. Equal costs go to the literal, then to the shortest token.
void parse_backward(parse_tables& t, std::span<const std::uint8_t> plain, run_length_format format) {
  const std::size_t n = plain.size();
  auto& cost = t.cost;
  auto& literal_key = t.literal_key;
  const std::size_t longest_run = longest_run_of(format);
  sliding_minimum literal{t.literal_slots.data(), capacity - 1};
  sliding_minimum run{t.run_slots.data(), capacity - 1};
  std::size_t same = 0;  // bytes after p equal to the byte at p, without a break

  cost[n] = 0;
  literal_key[n] = static_cast<std::uint32_t>(n);
  if (n > 0) {
    literal.push(n, literal_key.data());
    run.push(n, cost.data());
  }
  for (std::size_t p = n; p-- > 0;) {
    same = p + 1 < n && plain[p + 1] == plain[p] ? same + 1 : 0;

    literal.drop_past(p + std::min(max_literal, n - p));
    std::size_t q = literal.least();
    std::size_t best = literal_key[q] - p + 1;
    std::size_t length = q - p;
    bool is_run = false;
    if (format == run_length_format::rampart && n - p >= long_literal &&
        1 + long_literal + cost[p + long_literal] < best) {
      best = 1 + long_literal + cost[p + long_literal];
      length = long_literal;
    }
    run.drop_past(p + std::min(longest_run, same + 1));
    q = run.least();
    if (2 + cost[q] < best) {
      best = 2 + cost[q];
      length = q - p;
      is_run = true;
    }

    cost[p] = static_cast<std::uint32_t>(best);
    literal_key[p] = static_cast<std::uint32_t>(p + best);
    t.token_length[p] = static_cast<std::uint16_t>(length);
    t.token_is_run[p] = is_run ? 1 : 0;
    if (p > 0) {
      literal.push(p, literal_key.data());
      run.push(p, cost.data());
    }
  }
}

encode_result encode_run_length_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                        encoder_workspace& work, run_length_format format) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  parse_tables& t = own_tables<parse_tables, run_length_workspace>(work);
  parse_backward(t, plain, format);
  const std::size_t stream_length = std::size_t{t.cost[0]} + 1;
  if (stream.size() < stream_length) return {codec_status::output_full, 0};

  std::size_t o = 0;
  // Its control byte keeps the count's low 8 bits: 256 gives the 80 of the long literal.
  pending_literals literals{plain, stream, literal_base, long_literal};
  for (std::size_t p = 0; p < n;) {
    const std::size_t length = t.token_length[p];
    if (t.token_is_run[p] == 0) {
      literals.take(p, length, o);  // one token: 1 to 126 bytes, or 256
      literals.flush(o);
      continue;
    }
    stream[o] = static_cast<std::uint8_t>(length);
    stream[o + 1] = plain[p];
    o += 2;
    p += length;
  }
  stream[o] = end_marker;
  return {codec_status::ok, o + 1};
}

}  // namespace

encode_result encode_rampart_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                   encoder_workspace& work) {
  return encode_run_length_optimal(plain, stream, work, run_length_format::rampart);
}

encode_result encode_gyruss_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                   encoder_workspace& work) {
  return encode_run_length_optimal(plain, stream, work, run_length_format::gyruss);
}

}  // namespace cartpack
