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

// The match index: the positions the search may still try, each chained to the previous
// position whose two bytes hash alike (a match of 2 or more can only start where the
// first two bytes agree; shorter ones decide nothing). A search gathers the chain's
// positions inside the window and tries them farthest first, exactly the order of
// trying every start in turn. Positions are kept as position + 1, so 0 is "none"; the
// largest listed position is 65,534, so they fit 16 bits. The head table is small
// enough to stay in the nearest cache.
constexpr std::size_t hash_bits = 13;
struct chain_tables {
  std::uint16_t latest[std::size_t{1} << hash_bits];  // per hash: the latest listed position + 1
  std::uint16_t previous[65536];                      // per listed position: the one before it in its chain, + 1
};

struct match {
  std::size_t length;  // 0 when no match of 2 or more starts here
  std::size_t start;
};

std::size_t pair_at(const std::uint8_t* bytes) { return std::size_t{bytes[0]} << 8 | bytes[1]; }
std::size_t hash_at(const std::uint8_t* bytes) {
  return (static_cast<std::uint32_t>(pair_at(bytes)) * 2654435761u) >> (32 - hash_bits);
}

// The search over one input. Positions are listed only when a search needs them, and
// only those a window can still reach: a long run of copies found at the window's
// far edge never touches the index at all.
struct match_finder {
  chain_tables& t;
  std::span<const std::uint8_t> plain;
  std::size_t listed = 0;      // positions below this are listed, or too far back to matter
  bool index_clear = false;    // latest[] is reset on first use, not for every call

  // Lists every position from the window's far edge through x, x last.
  void list_through(std::size_t x) {
    if (!index_clear) {
      std::memset(t.latest, 0, sizeof t.latest);
      index_clear = true;
    }
    std::size_t j = std::max(listed, x > window ? x - window : 0);
    const std::uint8_t* const bytes = plain.data();
    for (; j <= x; ++j) {
      std::uint16_t& head = t.latest[hash_at(bytes + j)];
      t.previous[j] = head;
      head = static_cast<std::uint16_t>(j + 1);
    }
    listed = std::max(listed, x + 1);
  }

  // The first position from x on where a match of 2 or more may start, listing the
  // positions on the way. Those passed over have no earlier position with the same two
  // bytes inside their window, so no candidate at all: they are literals whatever the
  // search says. Noise goes through here at a few steps a byte. x is 1 or more.
  std::size_t skip_unmatched(std::size_t x) {
    const std::size_t n = plain.size();
    if (x + 1 >= n) return x;
    list_through(x - 1);
    const std::uint8_t* const bytes = plain.data();
    for (; x + 1 < n; ++x) {
      std::uint16_t& head = t.latest[hash_at(bytes + x)];
      const std::size_t before = head;
      t.previous[x] = head;
      head = static_cast<std::uint16_t>(x + 1);
      if (in_window(before, x) && has_same_pair(before, x)) {
        listed = x + 1;
        return x;
      }
    }
    listed = x;  // the last byte starts no pair
    return x;
  }

  // Whether a chain link (position + 1, or 0) lies inside the window of x.
  static bool in_window(std::size_t link, std::size_t x) { return link != 0 && link + window > x; }

  // Whether the chain from link holds, inside the window of x, a position whose two
  // bytes are those at x (and not just their hash).
  bool has_same_pair(std::size_t link, std::size_t x) const {
    const std::size_t pair = pair_at(plain.data() + x);
    for (; in_window(link, x); link = t.previous[link - 1]) {
      if (pair_at(plain.data() + link - 1) == pair) return true;
    }
    return false;
  }

  // The longest match for the data at x among the starts max(0, x - 255) .. x - 1,
  // each compared while x + k stays below n and k below 127; the farthest start wins
  // among equal lengths. Called for increasing x only.
  match find(std::size_t x) {
    const std::size_t n = plain.size();
    const std::size_t cap = std::min(max_token_run, n - x);
    if (cap < 2 || x == 0) return {0, 0};
    const std::uint8_t* const here = plain.data() + x;
    const std::size_t window_start = x > window ? x - window : 0;

    // The farthest start first, on its own: when it runs to the cap it is the answer,
    // and runs of copies never need the index.
    if (common_length(plain.data() + window_start, here, 0, cap) == cap) return {cap, window_start};

    list_through(x);
    // Nearest first along the chain; tried in the other order below.
    std::uint16_t starts[window];
    std::size_t count = 0;
    const std::uint16_t pair = static_cast<std::uint16_t>(pair_at(here));
    for (std::size_t link = t.previous[x]; in_window(link, x); link = t.previous[link - 1]) {
      const std::size_t j = link - 1;
      if (pair_at(plain.data() + j) == pair) starts[count++] = static_cast<std::uint16_t>(j);
    }

    match best{1, 0};
    while (count > 0) {
      const std::size_t j = starts[--count];
      const std::uint8_t* const there = plain.data() + j;
      // Only a match longer than the best so far replaces it, so it must agree at that length.
      if (there[best.length] != here[best.length]) continue;
      const std::size_t length = common_length(there, here, 2, cap);
      if (length > best.length) {
        best = {length, j};
        if (length == cap) break;  // nothing nearer can be strictly longer
      }
    }
    if (best.length < 2) return {0, 0};
    return best;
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
      ahead = finder.find(p + 1);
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
