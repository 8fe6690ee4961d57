// The family's shortest-stream encoder, one for every member, driven by its command table:
//   1. the text: the plain bytes, then each transformed copy the member's commands read
//      from (bits reversed, bits inverted, the bytes in reverse order), its suffixes sorted;
//   2. a sweep from the start: the sources each kind of copy may read at p are a set of
//      ranks, and the longest copy is what p's suffix shares with its nearest members on
//      either side;
//   3. a shortest-path parse from the end: cost[p] is the fewest bytes for plain[p ..), and
//      every chunk at p that may cover 1 to k counts is weighed against the least cost over
//      the positions it may end at (a run of the last costs below a short header's reach, a
//      stack of prefix minima past it, window minima for literals);
//   4. the chunks from the start, with the source of each copy: the lowest address (the
//      suffixes sharing the chunk's bytes are one range of ranks: merged from the longest
//      shared counts down, each range keeps its lowest address), or the nearest distance.
// Of equal costs the parse keeps the chunk first in the command table (relative before
// absolute), then the one covering fewer bytes.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <utility>

#include "cartpack/lz_family.h"
#include "codecs/lz_family_table.h"
#include "codecs/lz_family_workspace.h"
#include "codecs/lz_suffix.h"
#include "codecs/shortest_path.h"

namespace cartpack {
namespace {

// Which copy of the text a copy's source lies in.
enum class text_part : std::uint8_t { plain, bit_reversed, inverted, reversed };

// Which sources a copy may read at p.
enum class source_reach : std::uint8_t {
  everything_before,  // 0 .. p - 1 (16-bit addresses reach every plain byte)
  first_32k,          // 0 .. min(p, 8000) - 1 (LZ3's 15-bit addresses)
  last_128,           // p - 128 .. p - 1
  last_255,           // p - 255 .. p - 1
};

constexpr std::size_t window_of(source_reach reach) {
  return reach == source_reach::last_128 ? 128 : reach == source_reach::last_255 ? 255 : 0;
}
constexpr std::size_t first_32k_end = 0x8000;

struct match_kind {
  text_part part;
  source_reach reach;
};

// One way the encoder may write a chunk.
struct chunk_kind {
  std::size_t command;
  lz_action action;
  std::size_t match;           // copies: the index of their match kind
  std::size_t argument_bytes;  // after the header
  std::size_t unit;            // plain bytes a count covers
  std::size_t longest;         // the most counts
  bool long_only;              // command 7
};

constexpr std::size_t max_kinds = 10;
constexpr std::size_t max_parts = 3;

struct encoder_plan {
  std::array<chunk_kind, max_kinds> kinds{};
  std::size_t kind_count = 0;
  std::array<match_kind, lz_match_kinds> matches{};
  std::size_t match_count = 0;
  std::array<text_part, max_parts> parts{};  // the text's segments in order, plain first
  std::size_t part_count = 0;

  constexpr std::size_t part_index(text_part part) const {
    for (std::size_t k = 0; k < part_count; ++k) {
      if (parts[k] == part) return k;
    }
    return max_parts;
  }
};

constexpr text_part part_of(const lz_command& command) {
  if (command.backward) return text_part::reversed;
  switch (command.transform) {
    case lz_transform::none: return text_part::plain;
    case lz_transform::bit_reversed: return text_part::bit_reversed;
    case lz_transform::inverted: return text_part::inverted;
  }
  return text_part::plain;
}

constexpr encoder_plan plan_of(const lz_format& format) {
  encoder_plan plan;
  plan.parts[plan.part_count++] = text_part::plain;
  const auto add_match = [&plan](text_part part, source_reach reach) {
    for (std::size_t t = 0; t < plan.match_count; ++t) {
      if (plan.matches[t].part == part && plan.matches[t].reach == reach) return t;
    }
    plan.matches[plan.match_count] = {part, reach};
    if (plan.part_index(part) == max_parts) plan.parts[plan.part_count++] = part;
    return plan.match_count++;
  };
  for (std::size_t c = 0; c < format.commands.size(); ++c) {
    const lz_command& command = format.commands[c];
    if (!command.written) continue;
    chunk_kind kind{c, command.action, 0, 0, 1, c == 7 ? lz_longest_command_7 : lz_longest_count, c == 7};
    switch (command.action) {
      case lz_action::literal: kind.argument_bytes = 0; break;
      case lz_action::byte_fill:
      case lz_action::increasing_fill: kind.argument_bytes = 1; break;
      case lz_action::word_fill: kind.argument_bytes = 2; break;
      case lz_action::pair_fill:
        kind.argument_bytes = 2;
        kind.unit = 2;
        break;
      case lz_action::zero_fill: kind.argument_bytes = 0; break;
      case lz_action::copy: {
        const text_part part = part_of(command);
        switch (command.address) {
          case lz_address::big_endian:
          case lz_address::little_endian:
            kind.match = add_match(part, source_reach::everything_before);
            kind.argument_bytes = 2;
            break;
          case lz_address::distance:
            kind.match = add_match(part, source_reach::last_255);
            kind.argument_bytes = 1;
            break;
          case lz_address::offset:
            // The one-byte relative form first: it is the cheaper of the two.
            kind.match = add_match(part, source_reach::last_128);
            kind.argument_bytes = 1;
            plan.kinds[plan.kind_count++] = kind;
            kind.match = add_match(part, source_reach::first_32k);
            kind.argument_bytes = 2;
            break;
        }
        break;
      }
    }
    plan.kinds[plan.kind_count++] = kind;
  }
  return plan;
}

constexpr bool is_relative(source_reach reach) { return window_of(reach) != 0; }

// The set of ranks: a bit each, a bit per nonzero word, a bit per nonzero group word.
void clear_set(lz_rank_set& set, std::size_t ranks) {
  std::fill_n(set.words.begin(), (ranks + 63) / 64, 0);
  std::fill(set.groups.begin(), set.groups.end(), 0);
  set.top = 0;
}
void insert_rank(lz_rank_set& set, std::size_t r) {
  set.words[r >> 6] |= std::uint64_t{1} << (r & 63);
  set.groups[r >> 12] |= std::uint64_t{1} << ((r >> 6) & 63);
  set.top |= std::uint64_t{1} << (r >> 12);
}
void erase_rank(lz_rank_set& set, std::size_t r) {
  std::uint64_t& word = set.words[r >> 6];
  word &= ~(std::uint64_t{1} << (r & 63));
  if (word != 0) return;
  std::uint64_t& group = set.groups[r >> 12];
  group &= ~(std::uint64_t{1} << ((r >> 6) & 63));
  if (group == 0) set.top &= ~(std::uint64_t{1} << (r >> 12));
}
constexpr std::size_t no_rank = std::numeric_limits<std::size_t>::max();
constexpr std::uint64_t bits_below(std::size_t bit) { return (std::uint64_t{1} << bit) - 1; }
constexpr std::uint64_t bits_above(std::size_t bit) { return bit == 63 ? 0 : ~std::uint64_t{0} << (bit + 1); }
std::size_t highest_bit(std::uint64_t bits) { return 63 - static_cast<std::size_t>(std::countl_zero(bits)); }
std::size_t lowest_bit(std::uint64_t bits) { return static_cast<std::size_t>(std::countr_zero(bits)); }

// The greatest member below r, or no_rank.
std::size_t member_below(const lz_rank_set& set, std::size_t r) {
  const std::size_t w = r >> 6;
  if (const std::uint64_t bits = set.words[w] & bits_below(r & 63); bits != 0) return w << 6 | highest_bit(bits);
  const std::size_t g = w >> 6;
  std::size_t word;
  if (const std::uint64_t bits = set.groups[g] & bits_below(w & 63); bits != 0) {
    word = g << 6 | highest_bit(bits);
  } else {
    const std::uint64_t groups = set.top & bits_below(g);
    if (groups == 0) return no_rank;
    const std::size_t h = highest_bit(groups);
    word = h << 6 | highest_bit(set.groups[h]);
  }
  return word << 6 | highest_bit(set.words[word]);
}

// The least member above r, or no_rank.
std::size_t member_above(const lz_rank_set& set, std::size_t r) {
  const std::size_t w = r >> 6;
  if (const std::uint64_t bits = set.words[w] & bits_above(r & 63); bits != 0) return w << 6 | lowest_bit(bits);
  const std::size_t g = w >> 6;
  std::size_t word;
  if (const std::uint64_t bits = set.groups[g] & bits_above(w & 63); bits != 0) {
    word = g << 6 | lowest_bit(bits);
  } else {
    const std::uint64_t groups = set.top & bits_above(g);
    if (groups == 0) return no_rank;
    const std::size_t h = lowest_bit(groups);
    word = h << 6 | lowest_bit(set.groups[h]);
  }
  return word << 6 | lowest_bit(set.words[word]);
}

// Where the source S of a copy from part k starts in the text: forwards in its segment, or
// for the reversed part at the segment's byte that is plain[S] (reading on reads downwards).
std::size_t text_start(text_part part, std::size_t segment, std::size_t n, std::size_t source) {
  return segment * n + (part == text_part::reversed ? n - 1 - source : source);
}

// The plain bytes and the copies of them the plan's copies read, one after the other.
void build_text(const encoder_plan& plan, std::span<const std::uint8_t> plain, std::span<std::uint8_t> text) {
  const std::size_t n = plain.size();
  for (std::size_t k = 0; k < plan.part_count; ++k) {
    std::uint8_t* const segment = text.data() + k * n;
    switch (plan.parts[k]) {
      case text_part::plain: std::memcpy(segment, plain.data(), n); break;
      case text_part::bit_reversed:
        for (std::size_t i = 0; i < n; ++i) segment[i] = lz_reversed_bits[plain[i]];
        break;
      case text_part::inverted:
        for (std::size_t i = 0; i < n; ++i) segment[i] = static_cast<std::uint8_t>(~plain[i]);
        break;
      case text_part::reversed:
        for (std::size_t i = 0; i < n; ++i) segment[i] = plain[n - 1 - i];
        break;
    }
  }
}

// Calls each<k>() for k = 0 .. count - 1, each with k known at compile time.
template <std::size_t count, typename Each>
void for_each_index(Each&& each) {
  [&]<std::size_t... k>(std::index_sequence<k...>) { (each.template operator()<k>(), ...); }(
      std::make_index_sequence<count>{});
}

// work.longest[t][p]: the longest copy of match kind t at p, at most 1024 and n - p.
template <const encoder_plan& plan>
void measure_copies(std::size_t n, const lz_suffix_index& index, lz_family_workspace& work) {
  for (std::size_t t = 0; t < plan.match_count; ++t) clear_set(work.sources[t], index.size());
  for (std::size_t p = 0; p < n; ++p) {
    const std::size_t here = index.rank_of(p);
    const std::size_t cap = std::min(lz_longest_count, n - p);
    for_each_index<plan.match_count>([&]<std::size_t t>() {
      constexpr match_kind match = plan.matches[t];
      constexpr std::size_t segment = plan.part_index(match.part);
      constexpr std::size_t window = window_of(match.reach);
      lz_rank_set& set = work.sources[t];
      if (p > 0) {
        const std::size_t source = p - 1;
        if (match.reach != source_reach::first_32k || source < first_32k_end) {
          insert_rank(set, index.rank_of(text_start(match.part, segment, n, source)));
        }
        if (window != 0 && source >= window) erase_rank(set, index.rank_of(text_start(match.part, segment, n, source - window)));
      }
      std::size_t longest = 0;
      if (const std::size_t below = member_below(set, here); below != no_rank) longest = index.shared(below, here);
      if (const std::size_t above = member_above(set, here); above != no_rank && longest < cap) {
        longest = std::max(longest, index.shared(here, above));
      }
      work.longest[t][p] = static_cast<std::uint16_t>(std::min(longest, cap));
    });
  }
}

constexpr std::uint32_t unreachable = std::numeric_limits<std::uint32_t>::max();

// The least cost over the positions a chunk at p may end at, for a p that only moves down:
// the stack keeps the positions after p whose cost is below that of every nearer one, the
// nearest on top, so the least cost through a limit is at the farthest entry not past it.
// An entry keeps its place until it is popped, and a chunk's limit mostly moves little from
// one position to the next, so each search starts where the last one of the same chunk
// ended and gallops from there.
struct ends_stack {
  std::span<std::uint32_t> stack;  // farthest first; room for every position pushed
  std::size_t size = 0;

  // position is below every position pushed so far; of equal costs the nearest stays.
  void push(std::size_t position, const std::uint32_t* cost) {
    while (size > 0 && cost[stack[size - 1]] >= cost[position]) --size;
    stack[size++] = static_cast<std::uint32_t>(position);
  }
  // The position of the least cost through limit (nearest among equal); the top entry must
  // be at most limit. hint: where to start, and where the answer was found.
  std::size_t least_through(std::size_t limit, std::size_t& hint) const {
    // The entries at most limit are the top ones, from some index a on: find a.
    std::size_t at = std::min(hint, size - 1);
    std::size_t low;   // stack[low] > limit, or low == none
    std::size_t high;  // stack[high] <= limit
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    if (stack[at] <= limit) {
      high = at;
      std::size_t step = 1;
      for (;;) {
        if (high < step) {
          low = stack[0] <= limit ? none : 0;
          if (low == none) high = 0;
          break;
        }
        if (stack[high - step] > limit) {
          low = high - step;
          break;
        }
        high -= step;
        step *= 2;
      }
    } else {
      low = at;
      std::size_t step = 1;
      for (;;) {
        if (size - 1 - low <= step) {
          high = size - 1;
          break;
        }
        if (stack[low + step] <= limit) {
          high = low + step;
          break;
        }
        low += step;
        step *= 2;
      }
    }
    if (low != none) {
      while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        if (stack[mid] <= limit) {
          high = mid;
        } else {
          low = mid;
        }
      }
    }
    hint = high;
    return stack[high];
  }
};

// The shortest-path parse: cost[p], chunk_kind[p] and chunk_length[p] for every p.
template <const encoder_plan& plan>
void parse_backward(std::span<const std::uint8_t> plain, lz_family_workspace& work) {
  constexpr bool has_pairs = [] {
    for (std::size_t k = 0; k < plan.kind_count; ++k) {
      if (plan.kinds[k].unit == 2) return true;
    }
    return false;
  }();
  const std::size_t n = plain.size();
  std::uint32_t* const cost = work.cost.data();
  sliding_minimum short_literal{work.short_literal_slots.data(), work.short_literal_slots.size() - 1};
  sliding_minimum long_literal{work.long_literal_slots.data(), work.long_literal_slots.size() - 1};
  ends_stack ends{work.cost_stack};
  std::array<ends_stack, 2> pair_ends{ends_stack{work.pair_stacks[0]}, ends_stack{work.pair_stacks[1]}};

  const auto take_in = [&](std::size_t q) {
    work.literal_key[q] = static_cast<std::uint32_t>(q + cost[q]);
    short_literal.push(q, work.literal_key.data());
    long_literal.push(q, work.literal_key.data());
    ends.push(q, cost);
    if constexpr (has_pairs) pair_ends[q & 1].push(q, cost);
  };
  cost[n] = 0;
  if (n > 0) take_in(n);

  // Per chunk kind, short and long header, parity: where its last search ended.
  std::array<std::array<std::array<std::size_t, 2>, 2>, max_kinds> hints{};

  const std::uint8_t* const bytes = plain.data();
  std::size_t run = 0;          // bytes from p equal to plain[p]
  std::size_t rising = 0;       // bytes from p that count up from plain[p]
  std::size_t alternating = 0;  // bytes from p + 2 equal to the one two before
  for (std::size_t p = n; p-- > 0;) {
    const bool next = p + 1 < n;
    run = next && bytes[p + 1] == bytes[p] ? run + 1 : 1;
    rising = next && bytes[p + 1] == static_cast<std::uint8_t>(bytes[p] + 1) ? rising + 1 : 1;
    alternating = p + 2 < n && bytes[p + 2] == bytes[p] ? alternating + 1 : 0;

    std::uint32_t best = unreachable;
    std::size_t best_kind = 0;
    std::size_t best_end = p;
    const auto weigh = [&](std::size_t kind, std::size_t total, std::size_t end) {
      if (total < best) {
        best = static_cast<std::uint32_t>(total);
        best_kind = kind;
        best_end = end;
      }
    };

    for_each_index<plan.kind_count>([&]<std::size_t k>() {
      constexpr chunk_kind kind = plan.kinds[k];
      if constexpr (kind.action == lz_action::literal) {
        const std::size_t left = n - p;
        short_literal.drop_past(p + std::min(lz_short_count, left));
        std::size_t q = short_literal.least();
        weigh(k, work.literal_key[q] - p + 1, q);
        if (left > lz_short_count) {
          long_literal.drop_past(p + std::min(lz_longest_count, left));
          q = long_literal.least();
          weigh(k, work.literal_key[q] - p + 2, q);
        }
      } else {
        std::size_t covered = 0;  // plain bytes the chunk may cover
        switch (kind.action) {
          case lz_action::byte_fill: covered = run; break;
          case lz_action::increasing_fill: covered = rising; break;
          case lz_action::word_fill:
          case lz_action::pair_fill: covered = next ? 2 + alternating : 1; break;
          case lz_action::zero_fill: covered = bytes[p] == 0 ? run : 0; break;
          case lz_action::copy: covered = work.longest[kind.match][p]; break;
          case lz_action::literal: break;
        }
        const std::size_t counts = std::min(kind.longest, covered / kind.unit);
        if (counts == 0) return;
        const ends_stack& stack = kind.unit == 1 ? ends : pair_ends[p & 1];
        const std::size_t parity = kind.unit == 1 ? 0 : p & 1;
        if (!kind.long_only) {
          const std::size_t limit = p + kind.unit * std::min(counts, lz_short_count);
          const std::size_t q = stack.least_through(limit, hints[k][0][parity]);
          weigh(k, 1 + kind.argument_bytes + cost[q], q);
        }
        if (kind.long_only || counts > lz_short_count) {
          const std::size_t q = stack.least_through(p + kind.unit * counts, hints[k][1][parity]);
          weigh(k, 2 + kind.argument_bytes + cost[q], q);
        }
      }
    });
    cost[p] = best;
    work.chunk_kind[p] = static_cast<std::uint8_t>(best_kind);
    work.chunk_length[p] = static_cast<std::uint16_t>(best_end - p);
    if (p > 0) take_in(p);
  }
}

// The nearest distance, 1 to window, from which a copy of part at p gives length bytes.
std::size_t nearest_distance(text_part part, std::size_t segment, std::size_t window, std::span<const std::uint8_t> plain,
                             std::span<const std::uint8_t> text, std::size_t p, std::size_t length) {
  const std::size_t n = plain.size();
  for (std::size_t d = 1; d <= std::min(window, p); ++d) {
    const std::size_t source = p - d;
    if (part == text_part::reversed && source + 1 < length) continue;
    if (std::memcmp(text.data() + text_start(part, segment, n, source), plain.data() + p, length) == 0) return d;
  }
  assert(false && "the sweep found a copy in the window");
  return 1;
}

// chunk_source[p] for every chunk at p that copies from an absolute address: the lowest
// address whose bytes agree with the chunk's. The ranks sharing at least c bytes with p's
// suffix are one range; ranges are merged from the longest shared counts down, each keeping
// the lowest address of every part, and a chunk of c bytes takes its part's at count c.
// work.order becomes the merge's parents: the index is spent when this returns.
void find_lowest_sources(const encoder_plan& plan, std::size_t n, std::size_t copies, const lz_suffix_index& index,
                         lz_family_workspace& work) {
  if (copies == 0) return;
  const std::size_t ranks = index.size();
  constexpr std::uint16_t none = 0xffff;  // no source is that high: a source lies before a plain byte
  // The lowest address of each part in the range of each rank, held at the range's root.
  for (std::size_t k = 0; k < plan.part_count; ++k) std::fill_n(work.lowest_source[k].begin(), ranks, none);
  const bool last_reversed = plan.parts[plan.part_count - 1] == text_part::reversed;
  for (std::size_t r = 0; r < ranks; ++r) {
    const std::size_t start = index.start_at(r);
    const std::size_t segment = start < n ? 0 : start < 2 * n ? 1 : 2;
    const std::size_t offset = start - segment * n;
    const bool reversed = last_reversed && segment == plan.part_count - 1;
    work.lowest_source[segment][r] = static_cast<std::uint16_t>(reversed ? n - 1 - offset : offset);
  }
  std::int32_t* const parent = work.order.data();
  for (std::size_t r = 0; r < ranks; ++r) parent[r] = static_cast<std::int32_t>(r);
  const auto root_of = [parent](std::size_t r) {
    while (parent[r] != static_cast<std::int32_t>(r)) {
      parent[r] = parent[parent[r]];
      r = static_cast<std::size_t>(parent[r]);
    }
    return r;
  };

  // The neighbours' shared counts, by count: rank r joins rank r - 1 at its count.
  std::int32_t* const count_first = work.count_starts.data();  // 1026 entries: by count, then one past
  std::fill_n(count_first, lz_longest_count + 2, 0);
  for (std::size_t r = 1; r < ranks; ++r) ++count_first[work.common[r]];
  std::int32_t sum = 0;
  for (std::size_t c = 0; c <= lz_longest_count; ++c) {
    const std::int32_t here = count_first[c];
    count_first[c] = sum;
    sum += here;
  }
  count_first[lz_longest_count + 1] = sum;
  std::int32_t* const joins = work.sort_scratch.data();
  {
    std::int32_t* const fill = work.count_starts.data() + lz_longest_count + 2;
    std::copy_n(count_first, lz_longest_count + 1, fill);
    for (std::size_t r = 1; r < ranks; ++r) joins[fill[work.common[r]]++] = static_cast<std::int32_t>(r);
  }

  std::size_t join = static_cast<std::size_t>(count_first[lz_longest_count + 1]);
  std::size_t chunk = copies;  // work.copy_starts is sorted by count, rising
  for (std::size_t c = lz_longest_count; c >= 1 && chunk > 0; --c) {
    for (; join > static_cast<std::size_t>(count_first[c]); --join) {
      const std::size_t r = static_cast<std::size_t>(joins[join - 1]);
      const std::size_t a = root_of(r - 1);
      const std::size_t b = root_of(r);
      parent[b] = static_cast<std::int32_t>(a);
      for (std::size_t k = 0; k < plan.part_count; ++k) {
        work.lowest_source[k][a] = std::min(work.lowest_source[k][a], work.lowest_source[k][b]);
      }
    }
    for (; chunk > 0; --chunk) {
      const std::size_t p = static_cast<std::size_t>(work.copy_starts[chunk - 1]);
      if (work.chunk_length[p] != c) break;
      const chunk_kind& kind = plan.kinds[work.chunk_kind[p]];
      const std::size_t part = plan.part_index(plan.matches[kind.match].part);
      work.chunk_source[p] = work.lowest_source[part][root_of(index.rank_of(p))];
    }
  }
}

template <const lz_format& format>
inline constexpr encoder_plan plan_for = plan_of(format);

template <const lz_format& format>
encode_result encode_member(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, lz_family_workspace& work) {
  constexpr const encoder_plan& plan = plan_for<format>;
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  if (n == 0) {
    if (stream.empty()) return {codec_status::output_full, 0};
    stream[0] = lz_end_marker;
    return {codec_status::ok, 1};
  }

  const std::size_t text_length = plan.part_count * n;
  build_text(plan, plain, std::span(work.text).first(text_length));
  const lz_suffix_index index(work, text_length);
  measure_copies<plan>(n, index, work);
  parse_backward<plan>(plain, work);
  const std::size_t stream_length = std::size_t{work.cost[0]} + 1;
  if (stream.size() < stream_length) return {codec_status::output_full, 0};

  // The copies from absolute addresses, listed by count for the source search (a count
  // sort over the chunks); relative ones find their distance at once.
  const std::span<const std::uint8_t> text(work.text.data(), text_length);
  std::int32_t* const by_count = work.count_starts.data();
  std::fill_n(by_count, lz_longest_count + 2, 0);
  std::size_t copies = 0;
  for (std::size_t p = 0; p < n; p += work.chunk_length[p]) {
    const chunk_kind& kind = plan.kinds[work.chunk_kind[p]];
    if (kind.action != lz_action::copy) continue;
    const match_kind& match = plan.matches[kind.match];
    if (is_relative(match.reach)) {
      work.chunk_source[p] = static_cast<std::uint16_t>(nearest_distance(
          match.part, plan.part_index(match.part), window_of(match.reach), plain, text, p, work.chunk_length[p]));
    } else {
      ++by_count[work.chunk_length[p] + 1];
      ++copies;
    }
  }
  for (std::size_t c = 1; c <= lz_longest_count + 1; ++c) by_count[c] += by_count[c - 1];
  for (std::size_t p = 0; p < n; p += work.chunk_length[p]) {
    const chunk_kind& kind = plan.kinds[work.chunk_kind[p]];
    if (kind.action == lz_action::copy && !is_relative(plan.matches[kind.match].reach)) {
      work.copy_starts[static_cast<std::size_t>(by_count[work.chunk_length[p]]++)] = static_cast<std::int32_t>(p);
    }
  }
  find_lowest_sources(plan, n, copies, index, work);

  std::size_t o = 0;
  for (std::size_t p = 0; p < n;) {
    const chunk_kind& kind = plan.kinds[work.chunk_kind[p]];
    const std::size_t length = work.chunk_length[p];
    const std::size_t count = length / kind.unit;
    const std::size_t stored = count - 1;
    if (lz_header_size(kind.command, count) == 1) {
      stream[o++] = static_cast<std::uint8_t>(kind.command << 5 | stored);
    } else {
      stream[o++] = static_cast<std::uint8_t>(0xe0 | kind.command << 2 | stored >> 8);
      stream[o++] = static_cast<std::uint8_t>(stored & 0xff);
    }
    const lz_command& command = format.commands[kind.command];
    switch (kind.action) {
      case lz_action::literal:
        std::memcpy(stream.data() + o, plain.data() + p, length);
        o += length;
        break;
      case lz_action::byte_fill:
      case lz_action::increasing_fill: stream[o++] = plain[p]; break;
      case lz_action::word_fill:
      case lz_action::pair_fill:
        // A word fill of one byte never beats a literal, but its second byte is still due.
        stream[o++] = plain[p];
        stream[o++] = p + 1 < n ? plain[p + 1] : plain[p];
        break;
      case lz_action::zero_fill: break;
      case lz_action::copy: {
        const std::size_t source = work.chunk_source[p];
        switch (command.address) {
          case lz_address::big_endian:
            stream[o++] = static_cast<std::uint8_t>(source >> 8);
            stream[o++] = static_cast<std::uint8_t>(source & 0xff);
            break;
          case lz_address::little_endian:
            stream[o++] = static_cast<std::uint8_t>(source & 0xff);
            stream[o++] = static_cast<std::uint8_t>(source >> 8);
            break;
          case lz_address::distance: stream[o++] = static_cast<std::uint8_t>(source); break;
          case lz_address::offset:
            if (kind.argument_bytes == 1) {
              stream[o++] = static_cast<std::uint8_t>(0x80 | (source - 1));
            } else {
              stream[o++] = static_cast<std::uint8_t>(source >> 8);
              stream[o++] = static_cast<std::uint8_t>(source & 0xff);
            }
            break;
        }
        break;
      }
    }
    p += length;
  }
  stream[o++] = lz_end_marker;
  assert(o == stream_length);
  return {codec_status::ok, o};
}

}  // namespace

encode_result encode_lz1(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work) {
  return encode_member<lz1_format>(plain, stream, own_tables<lz_family_workspace, lz_family_workspace_bytes>(work));
}
encode_result encode_lz2(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work) {
  return encode_member<lz2_format>(plain, stream, own_tables<lz_family_workspace, lz_family_workspace_bytes>(work));
}
encode_result encode_lz3(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work) {
  return encode_member<lz3_format>(plain, stream, own_tables<lz_family_workspace, lz_family_workspace_bytes>(work));
}
encode_result encode_lz5(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work) {
  return encode_member<lz5_format>(plain, stream, own_tables<lz_family_workspace, lz_family_workspace_bytes>(work));
}
encode_result encode_hal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace& work) {
  return encode_member<hal_format>(plain, stream, own_tables<lz_family_workspace, lz_family_workspace_bytes>(work));
}

}  // namespace cartpack
