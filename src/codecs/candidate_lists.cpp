// The copy search's candidate lists; see candidate_lists.h.
//
// A copy longer than best shares bytes best - 4 .. best with p, so every start that could
// still win lies in the list of the five bytes at p + best - 4, offset by best - 4; and the
// start s that gave best shares every five bytes up to byte best - 1, so each list of the
// five bytes at p + k (k <= best - 5) holds s + k, after which lie the later starts that
// share those bytes. A search walks a list oldest first and, whenever best grows, counts
// what is left of it against the whole of the first of those lists and the rest of the last
// few of the others (places make each count a subtraction), and walks the one with fewest.
// A search past a floor starts the same way, on the list at floor - 4 or that of p. Oldest
// first, the first start to reach the cap ends the search, and a longer copy replaces the
// best only when strictly longer: ties go to the lowest start.
#include "codecs/candidate_lists.h"

#include <algorithm>
#include <cstring>

#include "codecs/common_length.h"

namespace cartpack {
namespace {

// Lists of at most this many starts are walked as they are.
constexpr std::size_t short_list = 12;
// How many starts past those listed a search lists to take another list, and never more
// than it has starts left to try: inside long repeats, where the oldest start reaches the
// cap, most would never be listed otherwise.
constexpr std::size_t list_ahead = 256;
// How many lists that end before the best length a search weighs each time it grows.
constexpr std::size_t tails_weighed = 3;
// How many whole lists before that at the floor a search past a floor weighs.
constexpr std::size_t wholes_weighed = 32;
// Once this many starts are listed, places are kept on only if going over to other lists
// has spared walking at least one start for every four listed.
constexpr std::size_t places_trial = 4096;

// Lists every start below end (each with 5 bytes from it on).
void fill_lists(candidate_lists& lists, const std::uint8_t* bytes, std::size_t end) {
  for (; lists.filled < end; ++lists.filled) join_list(lists, lists.filled, bucket_of(bytes, lists.filled));
}

// Joins the starts not yet listed below p to their lists in order, up to the first that
// joins the list at bucket: that start, or p when none does. A loop of its own, so the
// next start to list stays in a register; placed: whether starts join with their places.
template <bool placed>
std::size_t join_up_to(candidate_lists& lists, const std::uint8_t* bytes, std::size_t p, std::size_t bucket) {
  std::size_t start = lists.filled;
  std::size_t found = p;
  for (; start < p; ++start) {
    const std::size_t start_bucket = bucket_of(bytes, start);
    if constexpr (placed) {
      join_list(lists, start, start_bucket);
    } else {
      join_list_unplaced(lists, start, start_bucket);
    }
    if (start_bucket == bucket) {
      found = start++;
      break;
    }
  }
  lists.filled = start;
  return found;
}

// The search at p once places are no longer kept: the list of p, oldest first, up to p,
// then the starts not yet listed as they join it. false once over step_limit.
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
    // Lists may hold starts past p, listed ahead while places were kept.
    for (std::size_t start = ends.first; start < p; start = lists.next[start]) {
      if (measure(start)) return true;
      if (lists.steps > step_limit) return false;
      if (start == ends.last) break;
    }
  }
  while (lists.filled < p) {
    const std::size_t start = join_up_to<false>(lists, bytes, p, bucket);
    if (start == p) break;
    if (measure(start)) return true;
    if (lists.steps > step_limit) return false;
  }
  return true;
}

// The part of the list of the five bytes at p + offset that holds starts before p + offset:
// the next start to try (the entry stands for the start entry - offset) and how many are
// left from it on. Every start below p + offset is listed.
struct list_part {
  std::size_t offset;
  std::size_t entry;
  std::size_t left;
};

// How many starts below y share its list; every start below y is listed.
std::size_t listed_below(const candidate_lists& lists, std::size_t y, std::size_t bucket) {
  if (lists.filled > y) return lists.place[y];
  const list_ends& ends = lists.ends[bucket];
  return ends.first == no_position ? 0 : std::size_t{lists.place[ends.last]} + 1;
}

list_part part_at(const candidate_lists& lists, std::size_t y, std::size_t bucket, std::size_t offset) {
  return {offset, lists.ends[bucket].first, listed_below(lists, y, bucket)};
}

// Sorts every start of plain by its list, each list oldest first (a counting sort over
// the lists): the lists below any position become runs of sorted_starts.
void sort_starts(candidate_lists& lists, const std::uint8_t* bytes, std::size_t n) {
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
}

// The search at p over the sorted starts: the same walk as over the linked lists, each
// part a run [entry, end) of sorted_starts whose entries stand for the start entry - offset.
bool search_sorted(candidate_lists& lists, const std::uint8_t* bytes, std::size_t p, std::size_t cap,
                   std::size_t floor, std::size_t step_limit, copy_match& found) {
  std::size_t best = floor;
  std::size_t best_start = 0;
  std::size_t untried = 0;  // no start below this can pass best
  std::size_t offset = 0;
  std::size_t entry = lists.list_begin_of[p];
  std::size_t end = lists.entry_of[p];
  const auto take_shorter_tail = [&](std::size_t tail_offset, std::size_t found_start) {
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
        }
      }
    }
  };

  if (floor > 4) take_shorter_tail(floor - 4, no_position);
  while (entry < end) {
    const std::size_t t = lists.sorted_starts[entry++];
    if (t < offset + untried) continue;
    const std::size_t start = t - offset;
    ++lists.steps;
    if (bytes[start + best] == bytes[p + best]) {
      ++lists.steps;  // a comparison costs about a step more
      const std::size_t length = common_length(bytes + start, bytes + p, 0, cap);
      if (length > best) {
        best = length;
        best_start = start;
        untried = start + 1;
        if (best == cap) break;
        take_shorter_tail(best - 4, start);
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
  lists.ahead_at = SIZE_MAX;
  lists.counting = true;
  lists.trial_end = places_trial;
  lists.saved = 0;
  lists.sorted = false;
}

bool search_lists(candidate_lists& lists, std::span<const std::uint8_t> plain, std::size_t p, std::size_t cap,
                  std::size_t floor, std::size_t step_limit, copy_match& found) {
  const std::uint8_t* const bytes = plain.data();
  if (lists.sorted) return search_sorted(lists, bytes, p, cap, floor, step_limit, found);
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
  if (lists.filled >= lists.trial_end) {
    lists.counting = 4 * lists.saved >= lists.filled;
    lists.trial_end = SIZE_MAX;
    if (lists.counting) {
      sort_starts(lists, bytes, plain.size());
      return search_sorted(lists, bytes, p, cap, floor, step_limit, found);
    }
  }
  if (!lists.counting) {
    if (!walk_list_of_p(lists, bytes, p, bucket, cap, step_limit, best, best_start)) return false;
    found = best > floor ? copy_match{best, best_start} : copy_match{0, 0};
    return true;
  }
  std::size_t untried = 0;  // no start below this can pass best

  // The starts not listed yet join in order after the listed ones are walked, each tried
  // as it joins the list of p: in repeats the oldest start reaches the cap, and the starts
  // inside long copies need never be listed.
  bool joining = lists.filled < p;
  std::size_t walked = no_position;  // the last start of the list of p tried while joining
  list_part part = part_at(lists, p, bucket, 0);
  // Listing every start below p + tail_offset to walk the list there instead pays only
  // where more than a few starts are left and few need listing.
  const auto take_shorter_tail = [&lists, &part, &joining, &walked, bytes, p, bucket](std::size_t tail_offset,
                                                                                    std::size_t found_start) {
    std::size_t left = part.left + (joining ? p - lists.filled : 0);
    if (left <= short_list || p + tail_offset > lists.filled + std::min(left, list_ahead)) return;
    fill_lists(lists, bytes, p + tail_offset);
    if (joining) {
      // Starts of the list of p just listed: the walk goes on over them.
      joining = false;
      const std::size_t below = listed_below(lists, p, bucket);
      if (walked == no_position) {
        part = {0, lists.ends[bucket].first, below};
      } else {
        part = {0, lists.next[walked], below - lists.place[walked] - 1};
      }
      left = part.left;
    }
    const std::size_t left_before = left;
    // Whole lists: that at tail_offset, and past a floor (no start known yet) the last few
    // before it too.
    std::size_t lowest_whole = tail_offset;
    if (found_start == no_position) lowest_whole = tail_offset > wholes_weighed ? tail_offset - wholes_weighed : 1;
    for (std::size_t offset = tail_offset + 1; offset-- > lowest_whole;) {
      const list_part whole = part_at(lists, p + offset, bucket_of(bytes, p + offset), offset);
      if (whole.left < left) {
        part = whole;
        left = whole.left;
      }
    }
    // The lists of the five bytes that end before byte best, from the best start: less
    // selective, but only later starts are left in them. The last few are weighed.
    if (found_start != no_position) {
      const std::size_t lowest = tail_offset > tails_weighed ? tail_offset - tails_weighed : 0;
      for (std::size_t offset = tail_offset; offset-- > lowest;) {
        const std::size_t entered = found_start + offset;
        const std::size_t below = listed_below(lists, p + offset, bucket_of(bytes, p + offset));
        const std::size_t later_left = below - 1 - lists.place[entered];
        if (later_left < left) {
          part = {offset, lists.next[entered], later_left};
          left = later_left;
        }
      }
    }
    lists.saved += left_before - left;
  };

  if (floor > 4) take_shorter_tail(floor - 4, no_position);
  for (;;) {
    std::size_t start = 0;
    if (part.left != 0) {
      const std::size_t t = part.entry;
      if (--part.left != 0) part.entry = lists.next[t];
      if (joining) walked = t;
      if (t < part.offset + untried) continue;
      start = t - part.offset;
    } else {
      if (!joining) break;
      start = join_up_to<true>(lists, bytes, p, bucket);
      if (start == p) break;
      walked = start;
    }
    ++lists.steps;
    if (bytes[start + best] == bytes[p + best]) {
      ++lists.steps;  // a comparison costs about a step more
      const std::size_t length = common_length(bytes + start, bytes + p, 0, cap);
      if (length > best) {
        best = length;
        best_start = start;
        untried = start + 1;
        if (best == cap) break;
        take_shorter_tail(best - 4, start);
      }
    }
    if (lists.steps > step_limit) return false;
  }
  found = best > floor ? copy_match{best, best_start} : copy_match{0, 0};
  return true;
}

}  // namespace cartpack
