// Default format: headerless tokens, each opened by a control byte c; 00 ends the stream.
//   01..7f    literal  c bytes follow, copied as they are
//   80..83    run      count, value                          -> value, count times
//   84..fb    pattern  count, 2*m bytes, m = (c >> 2) & 31    -> those bytes, count times
//   fc..ff    copy     count, addr lo, addr hi               -> count bytes copied one by one from that output index
// count = (c & 3) << 8 | count byte, 0..1023: high part first, addresses low byte first.
// A token of count 0 writes nothing and still takes all its bytes (a pattern token too).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "codecs/codec.h"

namespace cartpack {
namespace {

constexpr std::uint8_t end_marker = 0x00;
constexpr std::size_t max_literal = 127;
constexpr std::size_t max_count = 1023;

// The longest copy the encoder writes is capped by the count field; only copies of 5
// bytes or more are ever worth a token.
constexpr std::size_t shortest_copy = 5;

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

}  // namespace

decode_result decode_default(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  std::size_t i = 0;
  std::size_t o = 0;
  for (;;) {
    if (i == stream.size()) return {codec_status::truncated, o, i, 0};
    const std::uint8_t control = stream[i];
    if (control == end_marker) return {codec_status::ok, o, i + 1, 0};

    if (control < 0x80) {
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

    if (mode == 31) {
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

    if (mode == 0) {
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
// The copy search must give exactly what trying every earlier start would give. Two exact
// indexes serve it. Candidate lists keyed on the first five bytes, walked oldest first and
// filled only as far as a search needs, answer at once on long repeats (a search stops at
// the first start that reaches the cap) and on noise. Where the lists grow long (few
// distinct byte strings, text, tiles) a suffix array over the whole input takes over:
// the nearest earlier suffixes in sorted order give the longest match, and the lowest
// start among all suffixes that share that much comes from a range minimum.
namespace {

constexpr std::size_t key_length = 5;
constexpr int hash_bits = 14;
constexpr std::size_t bucket_count = std::size_t{1} << hash_bits;
constexpr std::uint16_t no_position = 0xffff;  // no start is ever that late: a start needs 5 bytes after it

// A candidate list search that has walked this many starts in one search hands the rest
// of the call to the suffix array.
constexpr std::size_t list_walk_limit = 256;

constexpr int table_levels = 17;  // 2^16 covers a whole block

struct candidate_lists {
  std::array<std::uint16_t, bucket_count> first;
  std::array<std::uint16_t, bucket_count> last;
  std::array<std::uint16_t, buffer_size> next;
  std::size_t filled;  // every start below this is in its list
};

struct suffix_index {
  std::array<std::uint32_t, buffer_size> order;    // suffix starts in sorted order
  std::array<std::uint32_t, buffer_size> rank;     // inverse of order
  std::array<std::uint32_t, buffer_size> scratch;  // sort keys and the next ranks
  std::array<std::uint32_t, buffer_size> second;
  std::array<std::uint32_t, buffer_size + 1> counts;
  std::array<std::uint32_t, buffer_size> before;  // nearest rank before with an earlier start, or none
  std::array<std::uint32_t, buffer_size> after;   // nearest rank after with an earlier start, or none
  // shared[k][r]: the least common prefix (capped at 1023) over ranks r .. r + 2^k - 1,
  // where entry r is what suffix order[r] shares with order[r - 1].
  std::array<std::array<std::uint16_t, buffer_size>, table_levels> shared;
  // earliest[k][r]: the lowest start among ranks r .. r + 2^k - 1.
  std::array<std::array<std::uint16_t, buffer_size>, table_levels> earliest;
};

constexpr std::uint32_t no_rank = 0xffffffff;

candidate_lists lists;
suffix_index suffixes;

struct match {
  std::size_t length;  // 0 when no copy of 5 bytes or more exists
  std::size_t start;
};

using match_index = default_match_index;

// How far plain[a + x] and plain[b + x] agree for x below limit; b + limit <= n and a < b.
std::size_t common_length(const std::uint8_t* plain, std::size_t a, std::size_t b, std::size_t limit) {
  std::size_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (limit - x >= 8) {
      std::uint64_t left;
      std::uint64_t right;
      std::memcpy(&left, plain + a + x, 8);
      std::memcpy(&right, plain + b + x, 8);
      const std::uint64_t differ = left ^ right;
      if (differ != 0) return x + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
      x += 8;
    }
  }
  while (x < limit && plain[a + x] == plain[b + x]) ++x;
  return x;
}

std::size_t bucket_of(const std::uint8_t* plain, std::size_t x) {
  std::uint32_t low;
  std::memcpy(&low, plain + x, 4);
  const std::uint64_t key = std::uint64_t{low} | std::uint64_t{plain[x + 4]} << 32;
  return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - hash_bits));
}

void reset_lists() {
  lists.first.fill(no_position);
  lists.last.fill(no_position);
  lists.filled = 0;
}

// The copy search at p over the candidate lists. Returns false when the walk grew too
// long (the answer is then left to the suffix array).
bool search_lists(std::span<const std::uint8_t> plain, std::size_t p, std::size_t cap, bool bounded, match& found) {
  const std::uint8_t* const bytes = plain.data();
  const std::size_t bucket = bucket_of(bytes, p);
  std::size_t walked = 0;
  std::size_t best = 0;
  std::size_t best_start = 0;

  // Returns true when the search is over: the start reached the cap.
  const auto try_start = [&](std::size_t start) {
    const std::size_t length = common_length(bytes, start, p, cap);
    if (length > best) {
      best = length;
      best_start = start;
    }
    ++walked;
    return best == cap;
  };

  if (lists.first[bucket] != no_position) {
    std::size_t start = lists.first[bucket];
    for (;;) {
      if (try_start(start)) break;
      if (bounded && walked >= list_walk_limit) return false;
      if (start == lists.last[bucket]) break;
      start = lists.next[start];
    }
  }
  // The lists hold every start below filled; the later starts before p are added in order
  // (so every list stays oldest first) and tried as they join the list of p.
  const std::size_t last_start = std::min(p, plain.size() - key_length + 1);
  while (best < cap && lists.filled < last_start) {
    const std::size_t start = lists.filled++;
    const std::size_t start_bucket = bucket_of(bytes, start);
    const auto position = static_cast<std::uint16_t>(start);
    if (lists.first[start_bucket] == no_position) {
      lists.first[start_bucket] = position;
    } else {
      lists.next[lists.last[start_bucket]] = position;
    }
    lists.last[start_bucket] = position;
    if (start_bucket == bucket) {
      if (try_start(start)) break;
      if (bounded && walked >= list_walk_limit) return false;
    }
  }
  found = best >= shortest_copy ? match{best, best_start} : match{0, 0};
  return true;
}

void build_suffix_index(std::span<const std::uint8_t> plain) {
  const std::size_t n = plain.size();
  suffix_index& s = suffixes;

  // Sort by the first byte, then double the sorted prefix length until every suffix has
  // a rank of its own: each round sorts by (rank of the first h bytes, rank of the next h).
  s.counts.fill(0);
  for (std::size_t i = 0; i < n; ++i) ++s.counts[plain[i]];
  std::uint32_t total = 0;
  for (std::size_t v = 0; v < 256; ++v) {
    const std::uint32_t count = s.counts[v];
    s.counts[v] = total;
    total += count;
  }
  for (std::size_t i = 0; i < n; ++i) s.order[s.counts[plain[i]]++] = static_cast<std::uint32_t>(i);
  std::uint32_t classes = 0;
  for (std::size_t r = 0; r < n; ++r) {
    if (r == 0 || plain[s.order[r]] != plain[s.order[r - 1]]) ++classes;
    s.rank[s.order[r]] = classes - 1;
  }

  for (std::size_t h = 1; classes < n; h *= 2) {
    // Starts in the order of their second key: those with nothing h bytes on come first.
    std::size_t k = 0;
    for (std::size_t i = n - std::min(h, n); i < n; ++i) s.scratch[k++] = static_cast<std::uint32_t>(i);
    for (std::size_t r = 0; r < n; ++r) {
      if (s.order[r] >= h) s.scratch[k++] = static_cast<std::uint32_t>(s.order[r] - h);
    }
    // Stable counting sort by the first key.
    std::fill_n(s.counts.begin(), classes + 1, 0u);
    for (std::size_t i = 0; i < n; ++i) ++s.counts[s.rank[i] + 1];
    for (std::size_t c = 1; c <= classes; ++c) s.counts[c] += s.counts[c - 1];
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint32_t start = s.scratch[j];
      s.order[s.counts[s.rank[start]]++] = start;
    }
    for (std::size_t i = 0; i < n; ++i) s.second[i] = i + h < n ? s.rank[i + h] + 1 : 0;
    std::uint32_t next_classes = 0;
    for (std::size_t r = 0; r < n; ++r) {
      const std::uint32_t start = s.order[r];
      if (r == 0 || s.rank[start] != s.rank[s.order[r - 1]] || s.second[start] != s.second[s.order[r - 1]]) {
        ++next_classes;
      }
      s.scratch[start] = next_classes - 1;
    }
    std::copy_n(s.scratch.begin(), n, s.rank.begin());
    classes = next_classes;
  }

  // What each suffix shares with the one sorted before it (Kasai: walking the starts in
  // text order, that length drops by at most one from one start to the next).
  std::size_t common = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = s.rank[i];
    if (r == 0) {
      common = 0;
      s.shared[0][0] = 0;
      continue;
    }
    const std::size_t j = s.order[r - 1];
    while (i + common < n && j + common < n && plain[i + common] == plain[j + common]) ++common;
    s.shared[0][r] = static_cast<std::uint16_t>(std::min(common, max_count));
    if (common > 0) --common;
  }
  for (std::size_t r = 0; r < n; ++r) s.earliest[0][r] = static_cast<std::uint16_t>(s.order[r]);
  for (int level = 1; level < table_levels; ++level) {
    const std::size_t half = std::size_t{1} << (level - 1);
    if (2 * half > n) break;
    const auto& shared_below = s.shared[static_cast<std::size_t>(level - 1)];
    const auto& earliest_below = s.earliest[static_cast<std::size_t>(level - 1)];
    auto& shared_here = s.shared[static_cast<std::size_t>(level)];
    auto& earliest_here = s.earliest[static_cast<std::size_t>(level)];
    for (std::size_t r = 0; r + 2 * half <= n; ++r) {
      shared_here[r] = std::min(shared_below[r], shared_below[r + half]);
      earliest_here[r] = std::min(earliest_below[r], earliest_below[r + half]);
    }
  }

  // Nearest ranks on either side whose suffix starts earlier: one stack pass each way.
  std::size_t top = 0;
  for (std::size_t r = 0; r < n; ++r) {
    while (top > 0 && s.order[s.scratch[top - 1]] > s.order[r]) --top;
    s.before[r] = top > 0 ? s.scratch[top - 1] : no_rank;
    s.scratch[top++] = static_cast<std::uint32_t>(r);
  }
  top = 0;
  for (std::size_t r = n; r-- > 0;) {
    while (top > 0 && s.order[s.scratch[top - 1]] > s.order[r]) --top;
    s.after[r] = top > 0 ? s.scratch[top - 1] : no_rank;
    s.scratch[top++] = static_cast<std::uint32_t>(r);
  }
}

int floor_log2(std::size_t value) { return static_cast<int>(std::bit_width(value)) - 1; }

// The least shared length over ranks first .. last (first <= last).
std::size_t least_shared(std::size_t first, std::size_t last) {
  const int level = floor_log2(last - first + 1);
  const auto& table = suffixes.shared[static_cast<std::size_t>(level)];
  return std::min(table[first], table[last + 1 - (std::size_t{1} << level)]);
}

std::size_t lowest_start(std::size_t first, std::size_t last) {
  const int level = floor_log2(last - first + 1);
  const auto& table = suffixes.earliest[static_cast<std::size_t>(level)];
  return std::min(table[first], table[last + 1 - (std::size_t{1} << level)]);
}

match search_suffixes(std::size_t n, std::size_t p) {
  const suffix_index& s = suffixes;
  const std::size_t r = s.rank[p];
  std::size_t length = 0;
  if (s.before[r] != no_rank) length = least_shared(s.before[r] + 1, r);
  if (s.after[r] != no_rank) length = std::max(length, least_shared(r + 1, s.after[r]));
  // Shared lengths are capped at 1023 already, and no earlier suffix shares more than n - p.
  if (length < shortest_copy) return {0, 0};

  // Every rank around r that shares at least length bytes with p, widened a power of two at a time.
  std::size_t first = r;
  std::size_t last = r;
  for (int level = table_levels - 1; level >= 0; --level) {
    const std::size_t step = std::size_t{1} << level;
    if (first >= step && s.shared[static_cast<std::size_t>(level)][first - step + 1] >= length) first -= step;
    if (last + step < n && s.shared[static_cast<std::size_t>(level)][last + 1] >= length) last += step;
  }
  return {length, lowest_start(first, last)};
}

// The copy search at p for the encoder, by whichever index is in use.
struct match_search {
  std::span<const std::uint8_t> plain;
  match_index index;
  bool suffixes_ready = false;

  match at(std::size_t p) {
    const std::size_t n = plain.size();
    if (p == 0 || n - p < shortest_copy) return {0, 0};
    const std::size_t cap = std::min(max_count, n - p);
    if (!suffixes_ready && index != default_match_index::suffix_array) {
      match found{0, 0};
      if (search_lists(plain, p, cap, index == default_match_index::adaptive, found)) return found;
    }
    if (!suffixes_ready) {
      build_suffix_index(plain);
      suffixes_ready = true;
    }
    return search_suffixes(n, p);
  }
};

// How many times the period bytes at p follow one another from p, at most 1023 times.
// Repetition k (k >= 1) starts at p + k * period and counts only while that start is below
// n - slack: the scans stop short of the end (run: n - 1, two-byte pattern: n - 2,
// four-byte pattern: n - 4), so the last plain byte never joins a run or a pattern.
std::size_t repetitions(std::span<const std::uint8_t> plain, std::size_t p, std::size_t period, std::size_t slack) {
  const std::size_t n = plain.size();
  if (n < slack || n - slack <= p + period) return 1;
  const std::size_t scan_end = n - slack;
  const std::size_t most = std::min((scan_end - p - period - 1) / period + 1, max_count - 1);
  const std::size_t agree = common_length(plain.data(), p, p + period, most * period);
  return 1 + agree / period;
}

}  // namespace

encode_result encode_default(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream) {
  return encode_default_with(plain, stream, default_match_index::adaptive);
}

encode_result encode_default_with(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                  match_index index) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  reset_lists();
  match_search search{plain, index};

  std::size_t p = 0;
  std::size_t o = 0;
  std::size_t pending = 0;
  std::size_t pending_start = 0;

  const auto flush_literals = [&]() -> bool {
    if (pending == 0) return true;
    if (stream.size() - o < pending + 1) return false;
    stream[o] = static_cast<std::uint8_t>(pending);
    std::memcpy(stream.data() + o + 1, plain.data() + pending_start, pending);
    o += pending + 1;
    pending = 0;
    return true;
  };
  // Control byte base | high part of count, then its low part, then the rest of the token.
  const auto write_token = [&](std::uint8_t base, std::size_t count, std::span<const std::uint8_t> rest) -> bool {
    if (!flush_literals()) return false;
    if (stream.size() - o < 2 + rest.size()) return false;
    stream[o] = static_cast<std::uint8_t>(base | (count >> 8));
    stream[o + 1] = static_cast<std::uint8_t>(count & 0xff);
    std::copy(rest.begin(), rest.end(), stream.begin() + static_cast<std::ptrdiff_t>(o + 2));
    o += 2 + rest.size();
    return true;
  };

  // The lookahead search at p + 1 is the copy search at p + 1: kept for the next position.
  match ahead{0, 0};
  std::size_t ahead_at = 0;  // 0: nothing kept (no search at 0 is ever needed)

  while (p < n) {
    const match here = ahead_at == p && p > 0 ? ahead : search.at(p);
    ahead = p + 1 < n ? search.at(p + 1) : match{0, 0};
    ahead_at = p + 1;
    const std::size_t run = repetitions(plain, p, 1, 1);
    const std::size_t pair = repetitions(plain, p, 2, 2);
    const std::size_t quad = repetitions(plain, p, 4, 4);

    enum class choice { literal, copy, lookahead, run_token, pair_token, quad_token };
    choice chosen = choice::literal;
    std::size_t best = 0;
    const auto weigh = [&](bool eligible, std::size_t coverage, choice candidate) {
      if (eligible && coverage > best) {
        chosen = candidate;
        best = coverage;
      }
    };
    weigh(here.length >= shortest_copy, here.length, choice::copy);
    weigh(ahead.length >= shortest_copy, ahead.length, choice::lookahead);
    weigh(run >= 4, run, choice::run_token);
    weigh(pair >= 5, 2 * pair, choice::pair_token);
    weigh(quad >= 7, 4 * quad, choice::quad_token);

    bool written = true;
    switch (chosen) {
      case choice::literal:
      case choice::lookahead:
        if (pending == max_literal) written = flush_literals();
        if (pending == 0) pending_start = p;
        ++pending;
        ++p;
        break;
      case choice::copy: {
        const std::array<std::uint8_t, 2> address{static_cast<std::uint8_t>(here.start & 0xff),
                                                  static_cast<std::uint8_t>(here.start >> 8)};
        written = write_token(0xfc, here.length, address);
        p += here.length;
        break;
      }
      case choice::run_token:
        written = write_token(0x80, run, plain.subspan(p, 1));
        p += run;
        break;
      case choice::pair_token:
        written = write_token(0x84, pair, plain.subspan(p, 2));
        p += 2 * pair;
        break;
      case choice::quad_token:
        written = write_token(0x88, quad, plain.subspan(p, 4));
        p += 4 * quad;
        break;
    }
    if (!written) return {codec_status::output_full, o};
  }

  if (!flush_literals() || stream.size() - o < 1) return {codec_status::output_full, o};
  stream[o] = end_marker;
  return {codec_status::ok, o + 1};
}

}  // namespace cartpack
