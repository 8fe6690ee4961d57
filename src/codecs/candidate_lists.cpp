// The copy search's candidate lists; see candidate_lists.h.
//
// Over the linked lists a search walks the list of p alone. Over the sorted starts: a copy
// longer than best shares bytes best - 4 .. best with p, so every start that could still
// win lies in the list of the five bytes at p + best - 4, offset by best - 4; and the start
// s that gave best shares every five bytes up to byte best - 1, so each list of the five
// bytes at p + k (k <= best - 5) holds s + k, after which lie the later starts that share
// those bytes. A search walks a list oldest first and, whenever best grows, counts what is
// left of it against the whole of the first of those lists and the rest of the last few of
// the others, and walks the one with fewest (or the first short enough). A search past a
// floor starts the same way, on the list at floor - 4 or that of p. Oldest first, the
// first start to reach the cap ends the search, and a longer copy replaces the best only
// when strictly longer: ties go to the lowest start.
#include "codecs/candidate_lists.h"

#include <algorithm>
#include <cstring>

#include "codecs/common_length.h"

namespace cartpack {
namespace {

// Lists of at most this many starts are walked as they are: a search weighs others only
// while the one it holds is longer, and stops weighing once it holds one this short.
constexpr std::size_t short_list = 12;
// How many lists that end before the best length a search weighs each time it grows.
constexpr std::size_t tails_weighed = 3;
// How many whole lists before that at the floor a search past a floor weighs.
constexpr std::size_t wholes_weighed = 32;
// Sorting every start costs about as much as walking this many, and the walks over the
// linked lists pay that back once they take more than a step for every start listed, past
// the least each search takes.
constexpr std::size_t sort_price = 2048;
// Data made of a handful of strings (two letters) fills a few long lists and no other: none
// is shorter to go over to, so sorting does not pay there, and the suffix array takes over.
// The lists are counted again only once the starts listed have doubled.
constexpr std::size_t fewest_lists_sorted = 64;

// Joins the starts not yet listed below p to their lists in order, up to the first that
// joins the list at bucket: that start, or p when none does. A loop of its own, so the
// next start to list stays in a register.
std::size_t join_up_to(candidate_lists& lists, const std::uint8_t* bytes, std::size_t p, std::size_t bucket) {
  std::size_t start = lists.filled;
  std::size_t found = p;
  for (; start < p; ++start) {
    const std::size_t start_bucket = bucket_of(bytes, start);
    join_list(lists, start, start_bucket);
    if (start_bucket == bucket) {
      found = start++;
      break;
    }
  }
  lists.filled = start;
  return found;
}

// The search at p over the linked lists: the list of p, oldest first, then the starts not
// yet listed as they join it (in repeats the oldest start reaches the cap, and the starts
// inside long copies need never be listed). false once over step_limit.
bool walk_list_of_p(candidate_lists& lists, const std::uint8_t* bytes, std::size_t p, std::size_t bucket,
                    std::size_t cap, std::size_t step_limit, std::size_t& best, std::size_t& best_start) {
  // True when the start reaches the cap, which ends the search.
  const auto measure = [&](std::size_t start) {
    ++lists.steps;
    if (bytes[start + best] != bytes[p + best]) return false;
    ++lists.steps;  // a comparison costs about a step more
    const std::size_t length = common_length(bytes + start, bytes + p, 0, cap);
    if (length > best) {
      best = length;
      best_start = start;
    }
    return best == cap;
  };
  const list_ends ends = lists.ends[bucket];
  if (ends.first != no_position) {
    for (std::size_t start = ends.first; start < p; start = lists.next[start]) {
      if (measure(start)) return true;
      if (lists.steps > step_limit) return false;
      if (start == ends.last) break;
    }
  }
  while (lists.filled < p) {
    const std::size_t start = join_up_to(lists, bytes, p, bucket);
    if (start == p) break;
    if (measure(start)) return true;
    if (lists.steps > step_limit) return false;
  }
  return true;
}

// How many lists hold a start.
std::size_t lists_begun(const candidate_lists& lists) {
  return static_cast<std::size_t>(std::count_if(lists.ends.begin(), lists.ends.end(),
                                                [](const list_ends& ends) { return ends.first != no_position; }));
}

// Sorts every start of plain by its list, each list oldest first (a counting sort over
// the lists): the lists below any position become runs of sorted_starts.
[[gnu::noinline]] void sort_starts(candidate_lists& lists, const std::uint8_t* bytes, std::size_t n) {
  const std::size_t starts = n - key_length + 1;
  lists.list_begin.fill(0);
  // entry_of holds each start's list until the starts are placed.
  for (std::size_t start = 0; start < starts; ++start) {
    const std::size_t bucket = bucket_of(bytes, start);
    lists.entry_of[start] = static_cast<std::uint16_t>(bucket);
    ++lists.list_begin[bucket];
  }
  // Each list's count becomes where it begins; ends tracks where its next start goes.
  std::size_t begin = 0;
  for (std::size_t bucket = 0; bucket < bucket_count; ++bucket) {
    const std::size_t count = lists.list_begin[bucket];
    lists.list_begin[bucket] = static_cast<std::uint16_t>(begin);
    lists.ends[bucket].first = static_cast<std::uint16_t>(begin);
    begin += count;
  }
  for (std::size_t start = 0; start < starts; ++start) {
    const std::size_t bucket = lists.entry_of[start];
    const std::size_t entry = lists.ends[bucket].first++;
    lists.sorted_starts[entry] = static_cast<std::uint16_t>(start);
    lists.entry_of[start] = static_cast<std::uint16_t>(entry);
    lists.list_begin_of[start] = lists.list_begin[bucket];
  }
  lists.filled = starts;
  lists.sorted = true;
  lists.sort_weighed_past = 0;
}

// The search at p over the sorted starts: oldest first along a run [entry, end) of
// sorted_starts whose entries stand for the start entry - offset, going over to a shorter
// run whenever best grows (see the top of this file).
// Kept out of line, as the sort is: the linked lists' path stays as short as it was.
[[gnu::noinline]] bool search_sorted(candidate_lists& lists, const std::uint8_t* bytes, std::size_t p,
                                     std::size_t cap, std::size_t floor, std::size_t step_limit, copy_match& found) {
  std::size_t best = floor;
  std::size_t best_start = 0;
  std::size_t untried = 0;  // no start below this can pass best
  std::size_t offset = 0;
  std::size_t entry = lists.list_begin_of[p];
  std::size_t end = lists.entry_of[p];
  const auto take_shortest_list = [&](std::size_t tail_offset, std::size_t found_start) {
    std::size_t left = end - entry;
    if (left <= short_list) return;
    std::size_t lowest_whole = tail_offset;
    if (found_start == no_position) lowest_whole = tail_offset > wholes_weighed ? tail_offset - wholes_weighed : 1;
    for (std::size_t whole = tail_offset + 1; whole-- > lowest_whole;) {
      const std::size_t y = p + whole;
      const std::size_t whole_left = std::size_t{lists.entry_of[y]} - lists.list_begin_of[y];
      if (whole_left < left) {
        offset = whole;
        entry = lists.list_begin_of[y];
        end = lists.entry_of[y];
        left = whole_left;
        if (left <= short_list) return;
      }
    }
    if (found_start != no_position) {
      const std::size_t lowest = tail_offset > tails_weighed ? tail_offset - tails_weighed : 0;
      for (std::size_t tail = tail_offset; tail-- > lowest;) {
        const std::size_t later = std::size_t{lists.entry_of[found_start + tail]} + 1;
        const std::size_t later_left = std::size_t{lists.entry_of[p + tail]} - later;
        if (later_left < left) {
          offset = tail;
          entry = later;
          end = lists.entry_of[p + tail];
          left = later_left;
          if (left <= short_list) return;
        }
      }
    }
  };

  // A start can beat best only if it shares p's bytes 0 .. best: with eight bytes or more
  // left at p, that is tested at once on the first eight of them and the eight ending at
  // best (the first best + 1 alone while best is under 7), which passes over the starts of
  // a list entered past the beginning (they share the bytes there by their key) that differ
  // early on. Nearer the end, the byte at best alone.
  const bool wide = cap >= 8;
  std::uint64_t mask = 0;
  std::size_t tail_at = 0;
  std::uint64_t p_head = 0;
  std::uint64_t p_tail = 0;
  const auto aim = [&] {
    if (!wide) return;
    mask = best >= 7 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * (best + 1))) - 1;
    tail_at = best >= 7 ? best - 7 : 0;
    p_head = low_first_eight(bytes + p);
    p_tail = low_first_eight(bytes + p + tail_at);
  };
  const auto may_beat = [&](std::size_t start) {
    if (!wide) return bytes[start + best] == bytes[p + best];
    return (((low_first_eight(bytes + start) ^ p_head) | (low_first_eight(bytes + start + tail_at) ^ p_tail)) &
            mask) == 0;
  };

  if (floor > 4) take_shortest_list(floor - 4, no_position);
  aim();
  while (entry < end) {
    const std::size_t t = lists.sorted_starts[entry++];
    if (t < offset + untried) continue;
    const std::size_t start = t - offset;
    ++lists.steps;
    if (may_beat(start)) {
      ++lists.steps;  // a comparison costs about a step more
      // The bytes tested agree already: the first eight, or all up to best.
      const std::size_t agreed = wide ? std::min<std::size_t>(best + 1, 8) : 0;
      const std::size_t length = common_length(bytes + start, bytes + p, agreed, cap);
      if (length > best) {
        best = length;
        best_start = start;
        untried = start + 1;
        if (best == cap) break;
        take_shortest_list(best - 4, start);
        aim();
      }
    }
    if (lists.steps > step_limit) return false;
  }
  found = best > floor ? copy_match{best, best_start} : copy_match{0, 0};
  return true;
}

}  // namespace

void reset_lists(candidate_lists& lists) {
  static_assert(no_position == 0xffff);
  std::memset(lists.ends.data(), 0xff, sizeof lists.ends);
  lists.filled = 0;
  lists.steps = 0;
  lists.unsorted_until = 0;
  lists.searches = 0;
  lists.ahead_at = SIZE_MAX;
  lists.sorted = false;
  lists.sort_weighed_past = sort_price;
}

bool search_lists(candidate_lists& lists, std::span<const std::uint8_t> plain, std::size_t p, std::size_t cap,
                  std::size_t floor, std::size_t step_limit, copy_match& found) {
  const std::uint8_t* const bytes = plain.data();
  // Whether to sort is weighed only once the steps pass what the test last needed (the
  // test asks for more as the searches and the starts listed grow); once sorted, always.
  if (lists.steps > lists.sort_weighed_past) {
    if (lists.sorted) return search_sorted(lists, bytes, p, cap, floor, step_limit, found);
    // A start tried and measured at each search is the least any index costs: only the
    // steps past those weigh for sorting.
    const std::size_t due = 2 * lists.searches + lists.filled + sort_price;
    if (lists.steps > due && lists.filled >= lists.unsorted_until) {
      if (lists_begun(lists) >= fewest_lists_sorted) {
        sort_starts(lists, bytes, plain.size());
        return search_sorted(lists, bytes, p, cap, floor, step_limit, found);
      }
      lists.unsorted_until = 2 * lists.filled;
    }
    lists.sort_weighed_past = due;
  }
  ++lists.searches;
  const std::size_t bucket = lists.ahead_at == p ? lists.ahead_bucket : bucket_of(bytes, p);
  // The next search is most often at p + 1: its list's ends are fetched meanwhile.
  if (plain.size() - p > key_length) {
    lists.ahead_at = p + 1;
    lists.ahead_bucket = bucket_of(bytes, p + 1);
#if defined(__GNUC__)
    __builtin_prefetch(&lists.ends[lists.ahead_bucket]);
#endif
  }
  std::size_t best = floor;
  std::size_t best_start = 0;
  if (!walk_list_of_p(lists, bytes, p, bucket, cap, step_limit, best, best_start)) return false;
  found = best > floor ? copy_match{best, best_start} : copy_match{0, 0};
  return true;
}

}  // namespace cartpack
