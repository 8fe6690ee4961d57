// Default format: headerless tokens, each opened by a control byte c; 00 ends the stream.
//   01..7f    literal  c bytes follow, copied as they are
//   80..83    run      count, value                          -> value, count times
//   84..fb    pattern  count, 2*m bytes, m = (c >> 2) & 31    -> those bytes, count times
//   fc..ff    copy     count, addr lo, addr hi               -> count bytes copied one by one from that output index
// count = (c & 3) << 8 | count byte, 0..1023: high part first, addresses low byte first.
// A token of count 0 writes nothing and still takes all its bytes (a pattern token too).
#include "codecs/default_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "cartpack/codec.h"
#include "codecs/common_length.h"
#include "codecs/default_layout.h"
#include "codecs/literal_tokens.h"
#include "codecs/match_search.h"
#include "codecs/wide_copy.h"

namespace cartpack {
namespace {

using namespace default_layout;
static_assert(longest_copy == max_count);  // the copy search finds what one token holds

// Patterns of two and four bytes are the modes the encoder writes (m = 1 and 2).
constexpr std::size_t pair_mode = 1;
constexpr std::size_t quad_mode = 2;
// The fewest bytes or repetitions for which the encoder writes each token: a shorter one
// costs as much as literals or more.
constexpr std::size_t shortest_run = 4;
constexpr std::size_t shortest_pair_repeat = 5;
constexpr std::size_t shortest_quad_repeat = 7;

// Copies count bytes inside plain from index source to index o, byte by byte in effect:
// where the source range reaches into the bytes being written, it repeats them.
void copy_within(std::span<std::uint8_t> plain, std::size_t source, std::size_t o, std::size_t count) {
  std::uint8_t* const out = plain.data();
  const std::size_t distance = o - source;
  if (distance >= count) {
    std::memcpy(out + o, out + source, count);
    return;
  }
  // The copy repeats the distance bytes before o; each pass doubles what can be copied whole.
  std::memcpy(out + o, out + source, distance);
  std::size_t done = distance;
  while (done < count) {
    const std::size_t chunk = std::min(done, count - done);
    std::memcpy(out + o + done, out + o, chunk);
    done += chunk;
  }
}

// While the stream and the output both have this much room left, no token can pass either
// end, even with the wide copies' overrun: the longest literal reads 1 + 127 bytes, the
// longest copy or run writes 1023. Only a pattern's output (up to 62 bytes, 1023 times)
// is still measured. Nearer the ends, every token is checked against both.
constexpr std::size_t fast_stream_room = 1 + max_literal + wide_slack;
constexpr std::size_t fast_plain_room = max_count + wide_slack;

}  // namespace

decode_result decode_default(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  const std::uint8_t* const in = stream.data();
  std::uint8_t* const out = plain.data();
  std::size_t i = 0;
  std::size_t o = 0;
  for (;;) {
    if (stream.size() - i >= fast_stream_room && plain.size() - o >= fast_plain_room) {
      const std::uint8_t control = in[i];
      if (control < token_base) {
        if (control == end_marker) return {codec_status::ok, o, i + 1, 0};
        short_copy(out + o, in + i + 1, control);
        i += 1 + std::size_t{control};
        o += control;
        continue;
      }
      const std::size_t count = std::size_t{control & 0x03u} << 8 | in[i + 1];
      const std::size_t mode = (control & 0x7cu) >> 2;
      if (mode == copy_mode) {
        const std::size_t source = std::size_t{in[i + 2]} | std::size_t{in[i + 3]} << 8;
        if (source + wide_slack <= o) {
          short_copy(out + o, out + source, count);
        } else if (source >= o) {
          std::memset(out + o, 0, count);  // bytes not written yet: zero, as below
        } else {
          repeat_copy(out, o, o - source, count);
        }
        i += 4;
        o += count;
        continue;
      }
      if (mode == run_mode) {
        if (count > 0) wide_fill(out + o, in[i + 2], count);
        i += 3;
        o += count;
        continue;
      }
      const std::size_t pattern_length = 2 * mode;
      if (pattern_length * count <= plain.size() - o - wide_slack) {
        if (count > 0) {
          wide_copy(out + o, in + i + 2, pattern_length);
          repeat_copy(out, o + pattern_length, pattern_length, pattern_length * (count - 1));
        }
        i += 2 + pattern_length;
        o += pattern_length * count;
        continue;
      }
      // Too long for the room: the checked path below says whether it fits at all.
    }

    if (i == stream.size()) return {codec_status::truncated, o, i, 0};
    const std::uint8_t control = stream[i];
    if (control == end_marker) return {codec_status::ok, o, i + 1, 0};

    if (control < token_base) {
      const std::size_t count = control;
      if (stream.size() - i - 1 < count) return {codec_status::truncated, o, i, 0};
      if (plain.size() - o < count) return {codec_status::output_full, o, i, 0};
      std::memcpy(plain.data() + o, stream.data() + i + 1, count);
      i += 1 + count;
      o += count;
      continue;
    }

    if (stream.size() - i < 2) return {codec_status::truncated, o, i, 0};
    const std::size_t count = std::size_t{control & 0x03u} << 8 | stream[i + 1];
    const std::size_t mode = (control & 0x7cu) >> 2;

    if (mode == copy_mode) {
      if (stream.size() - i < 4) return {codec_status::truncated, o, i, 0};
      if (plain.size() - o < count) return {codec_status::output_full, o, i, 0};
      const std::size_t source = std::size_t{stream[i + 2]} | std::size_t{stream[i + 3]} << 8;
      if (source >= o) {
        // Every byte it would read lies at or past the output index: bytes this decode has
        // not written, which read as zero.
        std::memset(plain.data() + o, 0, count);
      } else {
        copy_within(plain, source, o, count);
      }
      i += 4;
      o += count;
      continue;
    }

    if (mode == run_mode) {
      if (stream.size() - i < 3) return {codec_status::truncated, o, i, 0};
      if (plain.size() - o < count) return {codec_status::output_full, o, i, 0};
      std::memset(plain.data() + o, stream[i + 2], count);
      i += 3;
      o += count;
      continue;
    }

    const std::size_t pattern_length = 2 * mode;
    if (stream.size() - i - 2 < pattern_length) return {codec_status::truncated, o, i, 0};
    if ((plain.size() - o) / pattern_length < count) return {codec_status::output_full, o, i, 0};
    if (count > 0) {
      std::memcpy(plain.data() + o, stream.data() + i + 2, pattern_length);
      copy_within(plain, o, o + pattern_length, pattern_length * (count - 1));
    }
    i += 2 + pattern_length;
    o += pattern_length * count;
  }
}

// The encoder is a greedy parse. At each position p it weighs, in this order:
//   1. the longest copy from a start before p (at most 1023 bytes, ties to the lowest start),
//   2. the same search at p + 1 (a lookahead: p then becomes a literal),
//   3. a run of the byte at p,
//   4. the two bytes at p repeated, 5. the four bytes at p repeated,
// by the plain bytes each covers; a later candidate wins only by covering strictly more.
// Runs and patterns never take in the last plain byte, and a copy needs 5 bytes, a run 4,
// a two-byte pattern 5 repetitions and a four-byte pattern 7. Nothing wins: a literal.
//
// The copy search (codecs/match_search.h) is exact: it gives what trying every earlier
// start would give. Where a stretch of literals goes on, its filter rules out most
// positions before a search runs.
namespace {

// Whether a run or a pattern may begin at x (8 bytes from x on): they need the first 4,
// 6 or 8 bytes to repeat with their period.
bool may_repeat(std::span<const std::uint8_t> plain, std::size_t x) {
  const std::uint64_t eight = low_first_eight(plain.data() + x);
  const bool run_may = ((eight ^ eight >> 8) & 0xffffff) == 0;
  const bool pair_may = ((eight ^ eight >> 16) & 0xffffffffffff) == 0;
  const bool quad_may = static_cast<std::uint32_t>(eight ^ eight >> 32) == 0;
  return run_may || pair_may || quad_may;
}

// How many times the period bytes at p follow one another from p, at most 1023 times.
// Repetition k (k >= 1) starts at p + k * period and counts only while that start is below
// n - slack: the scans stop short of the end (run: n - 1, two-byte pattern: n - 2,
// four-byte pattern: n - 4), so the last plain byte never joins a run or a pattern.
// When even the most repetitions there is room for could not cover rival bytes, the
// scan is skipped and 1 returned: the candidate cannot win.
std::size_t repetitions(std::span<const std::uint8_t> plain, std::size_t p, std::size_t period, std::size_t slack,
                        std::size_t rival) {
  const std::size_t n = plain.size();
  if (n < slack || n - slack <= p + period || plain[p] != plain[p + period]) return 1;
  const std::size_t scan_end = n - slack;
  const std::size_t most = std::min((scan_end - p - period - 1) / period + 1, max_count - 1);
  if ((most + 1) * period < rival) return 1;
  const std::size_t agree = common_length(plain.data() + p, plain.data() + p + period, 0, most * period);
  return 1 + agree / period;
}

// A token the parse writes: a literal byte (also where the lookahead wins), or a copy of
// count bytes from start, or count repetitions of a run or pattern.
enum class token_kind { literal, copy, run, pair, quad };

struct token {
  token_kind kind;
  std::size_t count;
  std::size_t start;
};

// A copy search the parse keeps for a later position: the lookahead at p + 1 is the copy
// search there. at 0: nothing kept (the search at 0 finds nothing anyway).
struct kept_search {
  copy_match found;
  std::size_t at;
};

// The token at p, in the weighing order above: the first candidate of the greatest
// coverage. Measuring the last ones first lets a search be skipped when even its longest
// possible result could not win; the choice stays that of measuring all five. kept holds
// the search at p when kept.at == p, and comes back with the lookahead's when it was whole.
token weigh_tokens(match_search& search, std::span<const std::uint8_t> plain, std::size_t p, kept_search& kept) {
  const std::size_t n = plain.size();
  token chosen{token_kind::literal, 1, 0};
  std::size_t best = 0;  // coverage of the choice among the candidates measured so far
  const auto weigh_back = [&](bool eligible, std::size_t coverage, token candidate) {
    if (eligible && coverage >= best) {
      chosen = candidate;
      best = coverage;
    }
  };
  const std::size_t quad = repetitions(plain, p, 4, 4, 1);
  weigh_back(quad >= shortest_quad_repeat, 4 * quad, {token_kind::quad, quad, 0});
  const std::size_t pair = repetitions(plain, p, 2, 2, best);
  weigh_back(pair >= shortest_pair_repeat, 2 * pair, {token_kind::pair, pair, 0});
  const std::size_t run = repetitions(plain, p, 1, 1, best);
  weigh_back(run >= shortest_run, run, {token_kind::run, run, 0});

  const std::size_t longest_here = p == 0 ? 0 : std::min(max_count, n - p);
  copy_match here{0, 0};
  if (kept.at == p) {
    here = kept.found;
  } else if (longest_here >= best) {
    here = search.find_longest_copy(p);
  }
  const std::size_t later_best = best;
  weigh_back(here.length >= shortest_copy, here.length, {token_kind::copy, here.length, here.start});
  // The lookahead must cover more than the copy at p, and at least as much as the rest.
  const std::size_t longest_ahead = p + 1 < n ? std::min(max_count, n - p - 1) : 0;
  kept.at = 0;
  if (longest_ahead >= std::max(later_best, shortest_copy) && longest_ahead > here.length) {
    // Only a lookahead longer than the copy here, at least as long as the rest, can win:
    // the search passes over shorter ones. Its answer serves the next position only
    // when it is whole: nothing was passed over, or it found one.
    const std::size_t floor =
        std::max({shortest_copy - 1, here.length, later_best > 0 ? later_best - 1 : std::size_t{0}});
    const copy_match ahead = search.find_longest_copy(p + 1, floor);
    kept.found = ahead;
    if (floor == shortest_copy - 1 || ahead.length != 0) kept.at = p + 1;
    if (ahead.length >= shortest_copy && ahead.length >= later_best && ahead.length > here.length) {
      chosen = {token_kind::literal, 1, 0};
    }
  }
  return chosen;
}

}  // namespace

encode_result encode_default(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                             encoder_workspace& work) {
  return encode_default_with(plain, stream, work, match_index::adaptive);
}

namespace {

encode_result parse(match_search& search, std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream) {
  const std::size_t n = plain.size();

  std::size_t p = 0;
  std::size_t o = 0;
  pending_literals pending{plain, stream, literal_base, max_literal};

  // Control byte base | high part of count, then its low part, then the rest of the token.
  const auto write_token = [&](std::uint8_t base, std::size_t count, std::span<const std::uint8_t> rest) -> bool {
    if (!pending.flush(o)) return false;
    if (stream.size() - o < 2 + rest.size()) return false;
    stream[o] = static_cast<std::uint8_t>(base | (count >> 8));
    stream[o + 1] = static_cast<std::uint8_t>(count & 0xff);
    std::copy(rest.begin(), rest.end(), stream.begin() + static_cast<std::ptrdiff_t>(o + 2));
    o += 2 + rest.size();
    return true;
  };
  // Writes the token at p and moves p past what it covers.
  const auto write = [&](const token& chosen) -> bool {
    switch (chosen.kind) {
      case token_kind::literal:
        return pending.take_one(p, o);
      case token_kind::copy: {
        const std::array<std::uint8_t, 2> address{static_cast<std::uint8_t>(chosen.start & 0xff),
                                                  static_cast<std::uint8_t>(chosen.start >> 8)};
        if (!write_token(control_base(copy_mode), chosen.count, address)) return false;
        p += chosen.count;
        return true;
      }
      case token_kind::run:
        if (!write_token(control_base(run_mode), chosen.count, plain.subspan(p, 1))) return false;
        p += chosen.count;
        return true;
      case token_kind::pair:
        if (!write_token(control_base(pair_mode), chosen.count, plain.subspan(p, 2))) return false;
        p += 2 * chosen.count;
        return true;
      case token_kind::quad:
        if (!write_token(control_base(quad_mode), chosen.count, plain.subspan(p, 4))) return false;
        p += 4 * chosen.count;
        return true;
    }
    return false;
  };

  kept_search kept{{0, 0}, 0};
  while (p < n) {
    // Stretches of literals: where no copy starts at p (the search at p found none) and
    // the bytes at p cannot begin a run or a pattern long enough, p is a literal whatever
    // the lookahead finds; the search at p + 1 then serves the next position.
    if (kept.at == p && kept.found.length == 0 && n - p >= stretch_lookahead) {
      const literal_stretch stretch =
          pass_literal_stretch(search, plain, p, [&](std::size_t x) { return may_repeat(plain, x); });
      if (!pending.take(p, stretch.end - p, o)) return {codec_status::output_full, o};
      kept = {stretch.next, p};
    }
    if (p == n) break;
    if (!write(weigh_tokens(search, plain, p, kept))) return {codec_status::output_full, o};
  }

  if (!pending.flush(o) || stream.size() - o < 1) return {codec_status::output_full, o};
  stream[o] = end_marker;
  return {codec_status::ok, o + 1};
}

}  // namespace

encode_result encode_default_with(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                  encoder_workspace& work, match_index index) {
  if (plain.size() > buffer_size) return {codec_status::input_too_long, 0};
  match_search search(work, plain, index);
  return parse(search, plain, stream);
}

}  // namespace cartpack
