// gb format: a 2-byte big-endian count, then tokens, each opened by a control byte c.
//   bytes 0, 1  count, high byte first: the token bytes after these two, end byte included
//   00..7f      literal  c bytes follow, copied as they are (00 appends nothing)
//   80..ff      copy     distance d follows -> c & 7f bytes, each from d bytes back
// A copy runs byte by byte, so a distance below its length repeats what it just wrote;
// distance 0 reads the byte about to be written, which this decode has not written yet:
// zero. The decoder reads tokens while the count it has not spent is 1 or more; a token
// bigger than what is left is still decoded whole. The encoder writes literals of 1 to
// 127 bytes, copies of 2 to 127 bytes from 1 to 255 back, then the end byte 00.
#include <algorithm>
#include <bit>
#include <cstring>

#include "cartpack/codec.h"
#include "codecs/common_length.h"
#include "codecs/gb_layout.h"
#include "codecs/literal_tokens.h"
#include "codecs/wide_copy.h"
#include "codecs/workspace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cartpack {
namespace {

using namespace gb_layout;

// While the stream and the output both have this much room left, no literal and the copy
// after it can pass either end, even with the wide copies' overrun. Nearer the ends, every
// token is checked.
constexpr std::size_t fast_stream_room = 1 + max_token_run + wide_slack;
constexpr std::size_t fast_plain_room = 2 * max_token_run + wide_slack;
static_assert(wide_slack >= 2, "the copy after a literal reads two bytes");

}  // namespace

decode_result decode_gb(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  if (stream.size() < field_size) return {codec_status::truncated, 0, 0, 0};
  // Signed: the last token may overshoot the count by up to 127 bytes.
  long budget = long{stream[0]} << 8 | long{stream[1]};
  std::size_t i = field_size;
  std::size_t o = 0;
  const std::uint8_t* const in = stream.data();
  std::uint8_t* const out = plain.data();
  while (budget >= 1) {
    if (stream.size() - i >= fast_stream_room && plain.size() - o >= fast_plain_room) {
      std::uint8_t control = in[i];
      if (control < 0x80) {
        short_copy(out + o, in + i + 1, control);
        i += 1 + std::size_t{control};
        o += control;
        budget -= 1 + long{control};
        // Most often a copy comes next; the room checked above holds for it too.
        if (budget < 1) break;
        control = in[i];
        if (control < 0x80) continue;
      }
      const std::size_t length = control & 0x7fu;
      const std::size_t distance = in[i + 1];
      if (distance > o) return {codec_status::bad_reference, o, i, 0};
      if (distance >= wide_slack) {
        short_copy(out + o, out + o - distance, length);
      } else if (distance == 0) {
        std::memset(out + o, 0, length);  // not written yet: zero, as below
      } else {
        repeat_copy(out, o, distance, length);
      }
      i += 2;
      o += length;
      budget -= 2;
      continue;
    }

    if (i == stream.size()) return {codec_status::truncated, o, i, 0};
    const std::uint8_t control = stream[i];

    if (control < copy_base) {
      const std::size_t count = control;
      if (stream.size() - i - 1 < count) return {codec_status::truncated, o, i, 0};
      if (plain.size() - o < count) return {codec_status::output_full, o, i, 0};
      std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(i + 1), count,
                  plain.begin() + static_cast<std::ptrdiff_t>(o));
      i += 1 + count;
      o += count;
      budget -= static_cast<long>(1 + count);
      continue;
    }

    const std::size_t length = std::size_t{control} - copy_base;
    if (stream.size() - i < 2) return {codec_status::truncated, o, i, 0};
    const std::size_t distance = stream[i + 1];
    if (distance > o) return {codec_status::bad_reference, o, i, 0};
    if (plain.size() - o < length) return {codec_status::output_full, o, i, 0};
    if (distance == 0) {
      // Each byte is copied onto itself, and this call has not written it yet: zero,
      // whatever the span held before.
      std::fill_n(plain.begin() + static_cast<std::ptrdiff_t>(o), length, std::uint8_t{0});
    } else if (distance >= length) {
      // Source and destination do not overlap: byte by byte or in one block is the same.
      std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(o - distance), length,
                  plain.begin() + static_cast<std::ptrdiff_t>(o));
    } else {
      for (std::size_t k = 0; k < length; ++k) plain[o + k] = plain[o + k - distance];
    }
    i += 2;
    o += length;
    budget -= 2;
  }
  return {codec_status::ok, o, i, 0};
}

namespace {

// The search keeps two tables: per pair of bytes, the latest position listed with that
// pair, and per listed position the one before it with the same pair, each as position
// + 1. The latest answers "does any start in the window share the pair here?" in one
// step, which is all the stretches of unmatched bytes ask; a search walks the chain from
// it for the nearest few starts, and where the chain goes on, measures the farther part
// of the window directly: a bit per start whose first two bytes are those here, tried
// farthest first.
//
// The tables are never cleared. A link is believed only when it names a start inside the
// window, below the one it came from, with the same two bytes there. Every start of the
// window was listed by this call before a search asks, in order, so the chain of a pair
// that occurs in the window holds exactly its occurrences there, latest first; what an
// earlier input left behind can only name a start that fails one of the tests, which
// ends the walk. Positions a stretch of unmatched bytes passes over are listed in the
// latest only: nothing inside their window shares their pair, so no walk that reaches
// them may go on.
constexpr int crowded_bits = 12;
std::size_t crowded_hash(std::size_t pair) {
  return (static_cast<std::uint32_t>(pair) * 2654435761u) >> (32 - crowded_bits);
}

struct chain_tables {
  std::uint16_t latest[65536];    // per pair: the latest listed position + 1
  std::uint16_t previous[65536];  // per listed position: the one before it with its pair, + 1
  // Per hash of a pair, whether its pair's last search found more starts than the chain
  // should walk. A hint only: whatever it holds, the answer is the same; small, so it
  // stays in the nearest cache, and pairs that share a hash share their hint.
  std::uint8_t crowded[std::size_t{1} << crowded_bits];
};

struct match {
  std::size_t length;  // 0 when no match of 2 or more starts here
  std::size_t start;
};

// The two bytes from bytes on as one table index; any one-to-one mapping will do.
std::size_t pair_at(const std::uint8_t* bytes) {
  std::uint16_t pair;
  std::memcpy(&pair, bytes, 2);
  return pair;
}

// One bit per start of a stretch of the window, the farthest in bit 0 of words[0].
struct start_bits {
  std::uint64_t words[4];
};

// What a start j must show to be tried: the two bytes of the data searched for at j and
// j + 1; for a search one byte after a match of beaten bytes (match_finder::find_longer),
// also the byte at j + beaten and a byte other than before at j - 1.
struct start_test {
  std::uint8_t first;
  std::uint8_t second;
  bool after_match;
  std::uint8_t before;
  std::size_t beaten;
  std::uint8_t at_beaten;
};

// The bits for the starts from .. from + width - 1 of bytes (width at most 255) that pass
// the test. Reads bytes[from - 1 .. from + width + 1 + beaten) only.
start_bits starts_plain(const std::uint8_t* bytes, std::size_t from, std::size_t width, const start_test& test) {
  start_bits bits{};
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t j = from + i;
    if (bytes[j] != test.first || bytes[j + 1] != test.second) continue;
    if (test.after_match && (bytes[j + test.beaten] != test.at_beaten || (j > 0 && bytes[j - 1] == test.before))) continue;
    bits.words[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  return bits;
}

#if defined(__SSE2__)
// The same, 16 starts a step, for from 1 or more. Reads bytes[from - 1 .. from + width + 16 + beaten).
start_bits starts_wide(const std::uint8_t* bytes, std::size_t from, std::size_t width, const start_test& test) {
  const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  start_bits bits{};
  const __m128i first = _mm_set1_epi8(static_cast<char>(test.first));
  const __m128i second = _mm_set1_epi8(static_cast<char>(test.second));
  const __m128i before = _mm_set1_epi8(static_cast<char>(test.before));
  const __m128i at_beaten = _mm_set1_epi8(static_cast<char>(test.at_beaten));
  const std::size_t steps = (width + 15) / 16;
  for (std::size_t b = 0; b < steps; ++b) {
    const std::uint8_t* const at = bytes + from + 16 * b;
    __m128i pass = _mm_and_si128(_mm_cmpeq_epi8(load(at), first), _mm_cmpeq_epi8(load(at + 1), second));
    if (test.after_match) {
      pass = _mm_and_si128(pass, _mm_cmpeq_epi8(load(at + test.beaten), at_beaten));
      pass = _mm_andnot_si128(_mm_cmpeq_epi8(load(at - 1), before), pass);
    }
    bits.words[b / 4] |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(pass))} << (16 * (b % 4));
  }
  // Bits past the stretch are not its starts.
  for (std::size_t w = 0; w < 4; ++w) {
    if (64 * w >= width) {
      bits.words[w] = 0;
    } else if (width - 64 * w < 64) {
      bits.words[w] &= (std::uint64_t{1} << (width - 64 * w)) - 1;
    }
  }
  return bits;
}
#endif

// How many starts a search takes from the chain before it measures the rest of the
// window at once: few enough that a crowded window costs little more than a sparse one.
constexpr std::size_t chain_starts = 8;

// The farthest offset into the data whose pair a search after a match may walk the chain
// of: each offset costs a start tried one by one.
constexpr std::size_t longer_offset = 4;

// The search over one input. Positions are listed only when a search needs them, and
// only those a window can still reach: a long run of copies found at the window's
// far edge never touches the tables at all.
struct match_finder {
  chain_tables& t;
  std::span<const std::uint8_t> plain;
  std::size_t listed = 0;  // positions below this are listed, or too far back to matter

  // Lists every position from the window's far edge of x through x - 1.
  void list_before(std::size_t x) {
    std::size_t j = std::max(listed, x > window ? x - window : 0);
    const std::uint8_t* const bytes = plain.data();
    for (; j < x; ++j) {
      std::uint16_t& head = t.latest[pair_at(bytes + j)];
      t.previous[j] = head;
      head = static_cast<std::uint16_t>(j + 1);
    }
    listed = std::max(listed, x);
  }

  // Whether link (position + 1, or 0) names a start from window_start to below - 1 whose
  // two bytes are pair. One comparison takes the range: 0 and links past below wrap.
  bool names_start(std::size_t link, std::size_t window_start, std::size_t below, std::size_t pair) const {
    return below - link < below - window_start && pair_at(plain.data() + link - 1) == pair;
  }

  // The first position from x on where a match of 2 or more may start, listing the
  // positions on the way. Those passed over have no earlier position with the same two
  // bytes inside their window, so no candidate at all: they are literals whatever the
  // search says. Noise goes through here at a few steps a byte. x is 1 or more.
  std::size_t skip_unmatched(std::size_t x) {
    const std::size_t n = plain.size();
    if (x + 1 >= n) return x;
    list_before(x);
    const std::uint8_t* const bytes = plain.data();
    for (; x + 1 < n; ++x) {
      const std::size_t pair = pair_at(bytes + x);
      const std::size_t link = t.latest[pair];
      // The same test as names_start's, with the range taken first on its own: in noise
      // it fails at almost every byte.
      if (x - link < window && link != 0 && pair_at(bytes + link - 1) == pair) break;
      t.latest[pair] = static_cast<std::uint16_t>(x + 1);
    }
    listed = x;  // x itself is listed by the search that starts there
    return x;
  }

  // The longest match for the data at x among the starts max(0, x - 255) .. x - 1,
  // each compared while x + k stays below n and k below 127; the farthest start wins
  // among equal lengths. Called for increasing x only.
  match find(std::size_t x) { return search<false>(x, 1); }

  // The same search made at x after a match of beaten bytes at x - 1, shorter than that
  // one's cap, only to learn whether x holds a longer one: exact when the longest match
  // at x is longer than beaten, of length 0 otherwise. A start j whose byte j - 1 is the
  // byte at x - 1 matches exactly one byte less than j - 1 did at x - 1, so less than
  // beaten: such starts are not tried, nor those that differ at beaten. A longer match
  // also agrees on the two bytes at any offset below beaten, so the chain walked is that
  // of a pair further in, most often rarer than the first.
  match find_longer(std::size_t x, std::size_t beaten) { return search<true>(x, beaten); }

  template <bool after_match>
  match search(std::size_t x, std::size_t beaten) {
    const std::size_t n = plain.size();
    const std::size_t cap = std::min(max_token_run, n - x);
    if (cap <= beaten || x == 0) return {0, 0};
    const std::uint8_t* const bytes = plain.data();
    const std::uint8_t* const here = bytes + x;
    const std::size_t window_start = x > window ? x - window : 0;
    const std::size_t pair = pair_at(here);

    // The farthest start first, on its own: when it runs to the cap it is the answer,
    // and runs of copies never need the tables.
    if (pair_at(bytes + window_start) == pair && common_length(bytes + window_start, here, 2, cap) == cap) {
      return {cap, window_start};
    }

    list_before(x);
    const start_test test{here[0], here[1], after_match, bytes[x - 1], beaten, here[beaten]};
    const auto tried = [&](std::size_t j) {
      return !after_match || (pair_at(bytes + j) == pair && bytes[j + beaten] == test.at_beaten &&
                              (j == 0 || bytes[j - 1] != test.before));
    };

    // Most matches here are a few bytes: eight compared at once give the length of
    // all those shorter than eight.
    const bool eight_at_once = cap >= 8;
    const std::uint64_t here_eight = eight_at_once ? low_first_eight(here) : 0;
    const auto length_at = [&](std::size_t j) {
      const std::uint8_t* const there = bytes + j;
      if (!eight_at_once) return common_length(there, here, 2, cap);
      const std::uint64_t differ = low_first_eight(there) ^ here_eight;
      if (differ != 0) return static_cast<std::size_t>(std::countr_zero(differ)) / 8;
      return common_length(there, here, 8, cap);
    };

    // The nearest starts first: going nearer to farther, an equal length replaces the
    // best too, so the farthest of the longest is kept. Only lengths past beaten count.
    // The chain is that of the pair at offset from x (the window holds more than offset
    // starts); the starts offset places or fewer back have that pair at x or later, not
    // listed yet, and are tried one by one.
    const std::size_t offset = after_match ? std::min({beaten - 1, longer_offset, x - window_start - 1}) : 0;
    const std::size_t key = pair_at(here + offset);
    match near{beaten, 0};
    for (std::size_t j = x; j > x - offset;) {
      --j;
      if (!tried(j)) continue;
      const std::size_t length = length_at(j);
      if (length > beaten && length >= near.length) near = {length, j};
    }
    const auto found = [&](match best) { return best.length > beaten ? best : match{0, 0}; };

    // Then the chain, in the window moved by offset. A pair whose last search found the
    // window crowded goes straight to the whole window below.
    std::size_t link = t.latest[key];
    if (!names_start(link, window_start + offset, x, key)) return found(near);
    std::uint8_t no_hint = 0;
    std::uint8_t& crowded = after_match ? no_hint : t.crowded[crowded_hash(pair)];
    std::size_t below = x;  // chain positions below this are still to walk
    if (crowded == 0) {
      std::size_t taken = 0;
      for (; names_start(link, window_start + offset, below, key); link = t.previous[link - 1]) {
        if (taken == chain_starts) break;
        below = link - 1;
        ++taken;
        const std::size_t j = below - offset;
        if (!tried(j)) continue;
        const std::size_t length = length_at(j);
        if (length > beaten && length >= near.length) near = {length, j};
      }
      if (taken < chain_starts) return found(near);
      if (!after_match) crowded = 1;
    }

    // The chain goes on: the starts farther than the last one taken, all at once,
    // farthest first; only a strictly longer match replaces the best, and a match of
    // the cap ends the search. Any of them that is as long as the nearest ones wins.
    const std::size_t far_end = below - offset;
    const std::size_t width = far_end - window_start;
#if defined(__SSE2__)
    const bool wide = window_start >= 1 && n - far_end >= 16 + beaten;
    const start_bits starts = wide ? starts_wide(bytes, window_start, width, test) : starts_plain(bytes, window_start, width, test);
#else
    const start_bits starts = starts_plain(bytes, window_start, width, test);
#endif
    match far{beaten, 0};
    std::size_t tried_far = 0;
    for (std::size_t w = 0; w < 4; ++w) {
      for (std::uint64_t word = starts.words[w]; word != 0; word &= word - 1, ++tried_far) {
        const std::size_t j = window_start + 64 * w + static_cast<std::size_t>(std::countr_zero(word));
        // Only a match longer than the best so far replaces it, so it must agree at that length.
        if (bytes[j + far.length] != here[far.length]) continue;
        const std::size_t length = length_at(j);
        if (length > far.length) {
          far = {length, j};
          if (length == cap) return far;  // nothing nearer can be strictly longer
        }
      }
    }
    // Few starts, measured from the whole window: the chain serves this pair better next
    // time. (A search after a match tries fewer starts than the window holds: it only
    // ever marks a pair crowded.)
    if (!after_match && below == x && tried_far < chain_starts) crowded = 0;
    return found(far.length >= near.length ? far : near);
  }
};
}  // namespace

// At each position p: the longest match at p (farthest start among equal lengths, a
// match may overlap what it produces) becomes a copy when it is 2 or more and no
// strictly longer match starts at p + 1; otherwise the byte joins the pending literals,
// which go out in tokens of at most 127. The match at p + 1 found for that lookahead is
// the one the next position starts from when p takes a literal.
encode_result encode_gb(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  // The count field holds 65,535 token bytes: no stream of the format is longer than that and its two.
  const std::size_t room = std::min(stream.size(), field_size + max_count);
  if (room < field_size) return {codec_status::output_full, 0};

  match_finder finder{own_tables<chain_tables, gb_workspace>(work), plain};

  std::size_t p = 0;
  std::size_t o = field_size;
  match ahead{0, 0};
  bool ahead_known = false;

  // Literals go out in tokens of 127; the count field bounds the room.
  pending_literals pending{plain, stream.first(room), literal_base, max_token_run};
  const auto flush_literals = [&] { return pending.flush(o); };
  const auto add_literals = [&](std::size_t count) { return pending.take(p, count, o); };

  while (p < n) {
    const match here = ahead_known ? ahead : finder.find(p);
    ahead_known = false;

    // The match at p + 1 is capped at min(127, n - p - 1), so one at p that reaches
    // min(127, n - p) is never held back: no need to look.
    bool copy = here.length >= 2;
    if (copy && here.length < std::min(max_token_run, n - p)) {
      ahead = finder.find_longer(p + 1, here.length);
      if (ahead.length > here.length) {
        copy = false;
        ahead_known = true;
      }
    }

    if (copy) {
      if (!flush_literals()) return {codec_status::output_full, o};
      if (room - o < 2) return {codec_status::output_full, o};
      stream[o] = static_cast<std::uint8_t>(copy_base | here.length);
      stream[o + 1] = static_cast<std::uint8_t>(p - here.start);
      o += 2;
      p += here.length;
      continue;
    }

    // Where nothing matches at p, the stretch with no candidates after it is literals too.
    const std::size_t literals = here.length < 2 && p + 1 < n ? finder.skip_unmatched(p + 1) - p : 1;
    if (!add_literals(literals)) return {codec_status::output_full, o};
  }

  if (!flush_literals()) return {codec_status::output_full, o};
  if (room - o < 1) return {codec_status::output_full, o};
  stream[o] = end_byte;
  ++o;
  const std::size_t count = o - field_size;
  stream[0] = static_cast<std::uint8_t>(count >> 8);
  stream[1] = static_cast<std::uint8_t>(count & 0xff);
  return {codec_status::ok, o};
}

}  // namespace cartpack
