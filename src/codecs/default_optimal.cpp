// The default format's shortest stream: of all the token sequences the decoder reads back
// to the plain bytes, one of the fewest bytes. The tokens it may use (the decoder reads
// them the same whatever memory holds):
//   literal  1..127 bytes                         1 + length bytes
//   run      count 1..1023 of one byte            3 bytes
//   pattern  m = 1..30 words, count 1..1023       2 + 2m bytes, 2m * count plain bytes
//   copy     count 1..1023 from a start before p  4 bytes (the start lies in the data written)
// then the end marker 00.
#include <algorithm>
#include <array>
#include <cstring>

#include "cartpack/codec.h"
#include "codecs/default_layout.h"
#include "codecs/literal_tokens.h"
#include "codecs/match_search.h"
#include "codecs/shortest_path.h"
#include "codecs/workspace.h"

namespace cartpack {
namespace {

using namespace default_layout;
static_assert(longest_copy == max_count);  // the copy search finds what one token holds
// A copy of 1 to 3 bytes costs its 4 bytes where a literal token of its own costs 2 to 4,
// so the parse never needs one; a copy of exactly 4 can beat a literal of 4 (5 bytes) and
// lies below what the match search reports, so a small index of its own finds those.
constexpr std::size_t shortest_useful_copy = 4;

// Repetitions: period index 0 is the run (period 1, a 3-byte token), index m the pattern
// of m words (period 2m, a 2 + 2m-byte token). A token of period w at p may end at p + w,
// p + 2w, ... as far as the bytes keep repeating with that period: a window over the
// positions of one residue class modulo w, so each class has a sliding minimum.
constexpr std::size_t period_count = widest_pattern + 1;
constexpr std::size_t period_of(std::size_t index) { return index == 0 ? 1 : 2 * index; }
constexpr std::size_t token_size_of(std::size_t index) { return index == 0 ? 3 : 2 + 2 * index; }
constexpr std::size_t first_class_of(std::size_t index) { return index == 0 ? 0 : 1 + index * (index - 1); }
constexpr std::size_t class_count = first_class_of(period_count);  // 931
static_assert(class_count == 1 + widest_pattern * (widest_pattern + 1));
// A class window holds at most max_count positions, and one more before it is cut.
constexpr std::size_t class_capacity = 1024;
static_assert(class_capacity > max_count);
constexpr std::size_t literal_capacity = 128;
static_assert(literal_capacity > max_literal);

constexpr int quad_bits = 17;

// The parse's tables, in the workspace after the copy search's, sized for 64 KiB of plain
// data (about 3.4 MB in all; class_windows and class_nearest add 37 KiB):
//   cost, literal_key, copy_stack             3 x 256 KiB
//   copy_length, copy_start, token_count      3 x 128 KiB
//   token_kind                                64 KiB
//   class_slots                               931 x 2 KiB (1.8 MiB)
//   quad_first                                256 KiB
struct parse_tables {
  std::array<std::uint32_t, buffer_size + 1> cost;         // fewest stream bytes for plain[q .. n)
  std::array<std::uint32_t, buffer_size + 1> literal_key;  // q + cost[q]: a literal to q costs that - p + 1
  std::array<std::uint32_t, buffer_size + 1> copy_stack;
  std::array<std::uint16_t, buffer_size> copy_length;  // longest copy at p, 0 when under 4 bytes
  std::array<std::uint16_t, buffer_size> copy_start;
  std::array<std::uint16_t, buffer_size> token_count;  // literal or copy length, run or pattern count
  std::array<std::uint8_t, buffer_size> token_kind;    // see the kind_ constants
  std::array<std::array<std::uint16_t, class_capacity>, class_count> class_slots;
  std::array<sliding_minimum, class_count> class_windows;
  std::array<std::size_t, class_count> class_nearest;  // the nearest position taken in, 0: none
  std::array<std::uint16_t, literal_capacity> literal_slots;
  // Where a 4-byte string first occurs, by open addressing on its value: position + 1, 0 free.
  std::array<std::uint16_t, std::size_t{1} << quad_bits> quad_first;
};

constexpr std::size_t parse_tables_offset = offset_after(0, sizeof(match_tables));
static_assert(fits_after<parse_tables>(parse_tables_offset, copy_search_workspace), "the parse's tables do not fit");

constexpr std::uint8_t kind_literal = 0;
constexpr std::uint8_t kind_copy = 1;
constexpr std::uint8_t kind_repeat = 2;  // + period index: 2 run, 3 .. 32 patterns of 1 .. 30 words

std::uint32_t quad_at(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// The first position before p holding the 4 bytes at p, or p itself when there is none
// (p is then listed as their first place). Called for increasing p.
std::size_t first_quad(parse_tables& t, std::span<const std::uint8_t> plain, std::size_t p) {
  auto& quad_first = t.quad_first;
  const std::uint32_t key = quad_at(plain.data() + p);
  constexpr std::size_t mask = (std::size_t{1} << quad_bits) - 1;
  for (std::size_t slot = (key * 2654435761u) >> (32 - quad_bits);; slot = (slot + 1) & mask) {
    const std::size_t listed = quad_first[slot];
    if (listed == 0) {
      quad_first[slot] = static_cast<std::uint16_t>(p + 1);
      return p;
    }
    if (quad_at(plain.data() + listed - 1) == key) return listed - 1;
  }
}

// Fills copy_length and copy_start at every position, from the match search and, for
// copies of exactly 4 bytes, from quad_first.
void measure_copies(match_search& search, parse_tables& t, std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  t.quad_first.fill(0);
  std::size_t previous = 0;  // the longest copy at p - 1, 5 or more, or 0
  for (std::size_t p = 0; p < n; ++p) {
    // The copy at p - 1 from s goes on at p from s + 1 one byte shorter, so the search
    // need only look past that.
    const std::size_t floor = previous > shortest_copy ? previous - 2 : shortest_copy - 1;
    const copy_match found = search.find_longest_copy(p, floor);
    previous = found.length;
    t.copy_length[p] = static_cast<std::uint16_t>(found.length);
    t.copy_start[p] = static_cast<std::uint16_t>(found.start);
    if (n - p < shortest_useful_copy) continue;
    const std::size_t first = first_quad(t, plain, p);
    if (found.length == 0 && first < p) {
      t.copy_length[p] = static_cast<std::uint16_t>(shortest_useful_copy);
      t.copy_start[p] = static_cast<std::uint16_t>(first);
    }
  }
}

// The shortest-path parse from the end back to the start: cost[p] and the token that
// achieves it. Among tokens of equal cost the first of literal, copy, run, patterns by
// width wins, each covering as few bytes as its window allows.
//
// A run or pattern of count 1 is never shorter than a literal token of the same bytes (3
// bytes for 1, 2 + 2m for 2m), so a period is weighed only where the bytes repeat with it
// at least once. Its class window takes in positions only then, on demand: the positions
// it may end at that were never taken in, from the window's far end down. Data without
// repetition never touches the class windows at all.
void parse_backward(parse_tables& t, std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  auto& cost = t.cost;
  auto& literal_key = t.literal_key;
  auto& class_windows = t.class_windows;
  auto& class_nearest = t.class_nearest;
  sliding_minimum literal{t.literal_slots.data(), literal_capacity - 1};
  prefix_minima copies{t.copy_stack};
  std::array<std::size_t, period_count> residue{};  // p modulo the period
  std::array<std::size_t, period_count> agree{};    // bytes from p on that equal the one a period later
  for (std::size_t c = 0; c < class_count; ++c) {
    class_windows[c] = {t.class_slots[c].data(), class_capacity - 1};
    class_nearest[c] = 0;
  }

  cost[n] = 0;
  for (std::size_t index = 0; index < period_count; ++index) residue[index] = n % period_of(index);
  const auto take_in = [&](std::size_t q) {
    literal_key[q] = static_cast<std::uint32_t>(q + cost[q]);
    literal.push(q, literal_key.data());
    copies.push(q, cost.data());
  };
  if (n > 0) take_in(n);

  for (std::size_t p = n; p-- > 0;) {
    literal.drop_past(p + std::min(max_literal, n - p));
    std::size_t q = literal.least();
    std::size_t best = literal_key[q] - p + 1;
    std::uint8_t kind = kind_literal;
    std::size_t count = q - p;

    if (t.copy_length[p] != 0) {
      q = copies.least_through(p + t.copy_length[p]);
      if (4 + cost[q] < best) {
        best = 4 + cost[q];
        kind = kind_copy;
        count = q - p;
      }
    }

    for (std::size_t index = 0; index < period_count; ++index) {
      const std::size_t period = period_of(index);
      residue[index] = residue[index] == 0 ? period - 1 : residue[index] - 1;
      agree[index] = n - p > period && plain[p] == plain[p + period] ? agree[index] + 1 : 0;
      if (agree[index] < period) continue;
      // plain[p .. p + period * r) repeats its first period when the bytes from p agree
      // with those a period on for period * (r - 1) bytes.
      const std::size_t most = std::min(max_count, 1 + agree[index] / period);
      const std::size_t limit = p + most * period;
      const std::size_t c = first_class_of(index) + residue[index];
      sliding_minimum& window = class_windows[c];
      // Positions past limit never come back: the class's later windows end no later.
      // What is left runs down to the nearest position taken in; below it, down to
      // p + period, the positions come in now.
      window.drop_past(limit);
      const std::size_t nearest = class_nearest[c];
      for (std::size_t next = nearest != 0 && nearest <= limit ? nearest - period : limit; next > p; next -= period) {
        window.push(next, cost.data());
      }
      class_nearest[c] = p + period;
      q = window.least();
      if (token_size_of(index) + cost[q] < best) {
        best = token_size_of(index) + cost[q];
        kind = static_cast<std::uint8_t>(kind_repeat + index);
        count = (q - p) / period;
      }
    }

    cost[p] = static_cast<std::uint32_t>(best);
    t.token_kind[p] = kind;
    t.token_count[p] = static_cast<std::uint16_t>(count);
    if (p > 0) take_in(p);
  }
}

}  // namespace

// The plain bytes are measured once from the start (the longest copy at every position,
// through the shared match search), then parsed once from the end; each position weighs
// each kind of token once, against a window minimum, so the work grows with n.
encode_result encode_default_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                     encoder_workspace& work) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  parse_tables& t = tables_at<parse_tables>(work, parse_tables_offset);
  {
    match_search search(work, plain);
    measure_copies(search, t, plain);
  }
  parse_backward(t, plain);
  const std::size_t stream_length = std::size_t{t.cost[0]} + 1;
  if (stream.size() < stream_length) return {codec_status::output_full, 0};

  std::size_t o = 0;
  pending_literals literals{plain, stream, literal_base, max_literal};
  for (std::size_t p = 0; p < n;) {
    const std::size_t kind = t.token_kind[p];
    const std::size_t count = t.token_count[p];
    if (kind == kind_literal) {
      literals.take(p, count, o);  // one token: the parse never makes a literal longer than 127
      literals.flush(o);
      continue;
    }
    stream[o + 1] = static_cast<std::uint8_t>(count & 0xff);
    if (kind == kind_copy) {
      stream[o] = static_cast<std::uint8_t>(control_base(copy_mode) | count >> 8);
      stream[o + 2] = static_cast<std::uint8_t>(t.copy_start[p] & 0xff);
      stream[o + 3] = static_cast<std::uint8_t>(t.copy_start[p] >> 8);
      o += 4;
      p += count;
      continue;
    }
    const std::size_t index = kind - kind_repeat;
    const std::size_t period = period_of(index);
    stream[o] = static_cast<std::uint8_t>(control_base(index) | count >> 8);  // the period index is the mode
    std::memcpy(stream.data() + o + 2, plain.data() + p, period);
    o += token_size_of(index);
    p += period * count;
  }
  stream[o] = end_marker;
  return {codec_status::ok, o + 1};
}

}  // namespace cartpack
