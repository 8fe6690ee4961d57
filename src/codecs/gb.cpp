// gb format: a 2-byte big-endian count, then tokens, each opened by a control byte c.
//   00 hi, 01 lo  count: the number of token bytes after these two (the end byte included)
//   00..7f        literal  c bytes follow, copied as they are (00 appends nothing)
//   80..ff        copy     distance d follows -> c & 7f bytes, each from d bytes back
// A copy runs byte by byte, so a distance below its length repeats what it just wrote.
// The decoder reads tokens while the count it has not spent yet is 1 or more; a token
// bigger than what is left is still decoded whole. The encoder writes literals of 1 to
// 127 bytes, copies of 2 to 127 bytes from 1 to 255 back, then the end byte 00.
#include <algorithm>
#include <bit>
#include <cstring>

#include "codecs/codec.h"

namespace cartpack {
namespace {

constexpr std::size_t field_size = 2;
constexpr std::size_t max_count = 0xffff;   // what the field holds
constexpr std::size_t max_token_run = 127;  // longest literal and longest copy
constexpr std::size_t window = 255;         // farthest a copy reaches back

}  // namespace

decode_result decode_gb(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  if (stream.size() < field_size) return {codec_status::truncated, 0, 0, 0};
  // Signed: the last token may overshoot the count by up to 127 bytes.
  long budget = long{stream[0]} << 8 | long{stream[1]};
  std::size_t i = field_size;
  std::size_t o = 0;
  while (budget >= 1) {
    if (i == stream.size()) return {codec_status::truncated, o, i, 0};
    const std::uint8_t control = stream[i];

    if (control < 0x80) {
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

    const std::size_t length = control & 0x7fu;
    if (stream.size() - i < 2) return {codec_status::truncated, o, i, 0};
    const std::size_t distance = stream[i + 1];
    if (distance > o) return {codec_status::bad_reference, o, i, 0};
    if (plain.size() - o < length) return {codec_status::output_full, o, i, 0};
    if (distance == 0) {
      // Each byte is copied onto itself, and this call has not written it yet: zero,
      // whatever the span held before.
      std::fill_n(plain.begin() + static_cast<std::ptrdiff_t>(o), length, std::uint8_t{0});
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

// The match index: every position j (with j + 1 inside the data) is listed under the
// two bytes starting there, oldest first, so a search walks its candidates farthest
// first, exactly the order of trying every start of the window in turn. A match of 2
// or more can only start where the first two bytes agree; shorter ones decide nothing.
constexpr std::uint32_t none = 0xffffffffu;
std::uint32_t oldest[65536];     // per byte pair: oldest listed position still worth a look
std::uint32_t newest[65536];     // per byte pair: newest listed position (valid while oldest is not none)
std::uint32_t next_same[65536];  // per position: the next position listed under its pair

struct match {
  std::size_t length;  // 0 when no match of 2 or more starts here
  std::size_t start;
};

std::size_t pair_at(std::span<const std::uint8_t> plain, std::size_t j) {
  return std::size_t{plain[j]} << 8 | plain[j + 1];
}

std::uint64_t load_word(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// How many bytes from a equal those from b, counting up to cap.
std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t k, std::size_t cap) {
  while (cap - k >= 8) {
    const std::uint64_t difference = load_word(a + k) ^ load_word(b + k);
    if (difference != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return k + static_cast<std::size_t>(std::countr_zero(difference)) / 8;
      } else {
        return k + static_cast<std::size_t>(std::countl_zero(difference)) / 8;
      }
    }
    k += 8;
  }
  while (k < cap && a[k] == b[k]) ++k;
  return k;
}

// The longest match for the data at x among the starts max(0, x - 255) .. x - 1, each
// compared while x + k stays below n and k below 127; the farthest start wins among
// equal lengths. Every position below x must be listed.
match find_match(std::span<const std::uint8_t> plain, std::size_t x) {
  const std::size_t n = plain.size();
  const std::size_t cap = std::min(max_token_run, n - x);
  if (cap < 2 || x == 0) return {0, 0};
  const std::size_t pair = pair_at(plain, x);
  const std::size_t window_start = x > window ? x - window : 0;

  std::uint32_t j = oldest[pair];
  while (j != none && j < window_start) j = next_same[j];
  oldest[pair] = j;  // positions before the window never come back into it

  const std::uint8_t* const here = plain.data() + x;
  match best{1, 0};
  for (; j != none; j = next_same[j]) {
    const std::uint8_t* const there = plain.data() + j;
    // Only a match longer than the best so far replaces it, so it must agree at that length.
    if (there[best.length] != here[best.length]) continue;
    const std::size_t length = common_length(there, here, 2, cap);
    if (length > best.length) {
      best = {length, j};
      if (length == cap) break;  // nothing later can be strictly longer
    }
  }
  if (best.length < 2) return {0, 0};
  return best;
}

void list_position(std::span<const std::uint8_t> plain, std::size_t j) {
  const std::size_t pair = pair_at(plain, j);
  const auto position = static_cast<std::uint32_t>(j);
  next_same[j] = none;
  if (oldest[pair] == none) {
    oldest[pair] = position;
  } else {
    next_same[newest[pair]] = position;
  }
  newest[pair] = position;
}

}  // namespace

// At each position p: the longest match at p (farthest start among equal lengths, a
// match may overlap what it produces) becomes a copy when it is 2 or more and no
// strictly longer match starts at p + 1; otherwise the byte joins the pending literals,
// which go out in tokens of at most 127. The match at p + 1 found for that lookahead is
// the one the next position starts from when p takes a literal.
encode_result encode_gb(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  // The count field holds 65,535 token bytes: no stream of the format is longer than that and its two.
  const std::size_t room = std::min(stream.size(), field_size + max_count);
  if (room < field_size) return {codec_status::output_full, 0};

  // Only the pairs of this input are ever looked up, so only those are reset.
  for (std::size_t j = 0; j + 1 < n; ++j) oldest[pair_at(plain, j)] = none;
  std::size_t listed = 0;  // positions below this are in the index
  const auto list_below = [&](std::size_t x) {
    for (; listed < x && listed + 1 < n; ++listed) list_position(plain, listed);
  };

  std::size_t p = 0;
  std::size_t o = field_size;
  std::size_t pending = 0;
  std::size_t pending_start = 0;
  match ahead{0, 0};
  bool ahead_known = false;

  const auto flush_literals = [&]() -> bool {
    if (pending == 0) return true;
    if (room - o < pending + 1) return false;
    stream[o] = static_cast<std::uint8_t>(pending);
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(pending_start), pending,
                stream.begin() + static_cast<std::ptrdiff_t>(o + 1));
    o += pending + 1;
    pending = 0;
    return true;
  };

  while (p < n) {
    match here = ahead;
    if (!ahead_known) {
      list_below(p);
      here = find_match(plain, p);
    }
    ahead_known = false;

    bool copy = here.length >= 2;
    if (copy && p + 1 < n) {
      list_below(p + 1);
      ahead = find_match(plain, p + 1);
      if (ahead.length > here.length) {
        copy = false;
        ahead_known = true;
      }
    }

    if (copy) {
      if (!flush_literals()) return {codec_status::output_full, o};
      if (room - o < 2) return {codec_status::output_full, o};
      stream[o] = static_cast<std::uint8_t>(0x80 | here.length);
      stream[o + 1] = static_cast<std::uint8_t>(p - here.start);
      o += 2;
      p += here.length;
      continue;
    }

    if (pending == max_token_run && !flush_literals()) return {codec_status::output_full, o};
    if (pending == 0) pending_start = p;
    ++pending;
    ++p;
  }

  if (!flush_literals()) return {codec_status::output_full, o};
  if (room - o < 1) return {codec_status::output_full, o};
  stream[o] = 0x00;
  ++o;
  const std::size_t count = o - field_size;
  stream[0] = static_cast<std::uint8_t>(count >> 8);
  stream[1] = static_cast<std::uint8_t>(count & 0xff);
  return {codec_status::ok, o};
}

}  // namespace cartpack
