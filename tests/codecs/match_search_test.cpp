// The default format's copy search on its own: every position of every corpus kind against
// trying every earlier start, with each index, with and without a floor; the no-copy test
// never ruling out a real copy; the suffix sort against a plain sort, up to 64 KiB on small
// alphabets.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "cartpack/codec.h"
#include "codecs/match_search.h"
#include "codecs/match_index_name.h"
#include "codecs/suffix_sort.h"
#include "codecs/workspace.h"
#include "reference/default_reference.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

using test::all_indexes;
using test::index_name;

// The plain search's match at every position.
std::vector<test::reference_match> reference_matches(std::span<const std::uint8_t> plain) {
  std::vector<test::reference_match> matches(plain.size());
  for (std::size_t p = 0; p < plain.size(); ++p) matches[p] = test::longest_match_reference(plain, p);
  return matches;
}

// What the search must answer: the plain search's match when it is a copy worth a token
// and longer than floor, else none.
copy_match expected_of(test::reference_match found, std::size_t floor) {
  if (found.length < shortest_copy || found.length <= floor) return {0, 0};
  return {found.length, found.start};
}

// One open search asked at every position in order (the optimal parse's way); with the
// no-copy test asked first at each when ask_no_copy_first, as the greedy parse does in a
// stretch of literals.
void expect_every_position(std::span<const std::uint8_t> plain, std::span<const test::reference_match> reference,
                           match_index index, std::size_t floor, bool ask_no_copy_first, const std::string& what) {
  SCOPED_TRACE(what + ", " + index_name(index) + ", floor " + std::to_string(floor) +
               (ask_no_copy_first ? ", no-copy test first" : ""));
  match_search search(test::workspace(), plain, index);
  for (std::size_t p = 0; p < plain.size(); ++p) {
    const copy_match expected = expected_of(reference[p], floor);
    if (ask_no_copy_first && search.no_copy_can_start(p)) {
      ASSERT_LT(reference[p].length, shortest_copy) << "the no-copy test at " << p << " ruled out a copy";
      continue;
    }
    const copy_match found = search.find_longest_copy(p, floor);
    ASSERT_EQ(found.length, expected.length) << "at " << p;
    ASSERT_EQ(found.start, expected.start) << "at " << p;
  }
}

// The stretch form of the no-copy test, over ranges of each length up to 70: nothing it
// passes over holds a copy, and at the position it stops at the search gives the plain
// search's answer.
void expect_stretches(std::span<const std::uint8_t> plain, std::span<const test::reference_match> reference,
                      match_index index, const std::string& what) {
  SCOPED_TRACE(what + ", " + index_name(index) + ", stretches");
  match_search search(test::workspace(), plain, index);
  std::size_t p = 0;
  std::size_t length = 1;
  while (p < plain.size()) {
    const std::size_t end = std::min(plain.size(), p + length);
    const std::size_t q = search.first_possible_copy(p, end);
    ASSERT_GE(q, p);
    ASSERT_LE(q, end);
    for (std::size_t x = p; x < q; ++x) ASSERT_LT(reference[x].length, shortest_copy) << "passed over " << x;
    if (q == end) {
      p = end;
    } else {
      const copy_match expected = expected_of(reference[q], shortest_copy - 1);
      const copy_match found = search.find_longest_copy(q);
      ASSERT_EQ(found.length, expected.length) << "at " << q;
      ASSERT_EQ(found.start, expected.start) << "at " << q;
      p = q + (found.length == 0 ? 1 : found.length);  // as a parse that takes the copy
    }
    length = length % 70 + 1;
  }
}

TEST(MatchSearch, EveryPositionOfEveryKindAsThePlainSearch) {
  for (const auto kind : test::all_corpus_kinds) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, 6000, 21);
    const std::vector<test::reference_match> reference = reference_matches(plain);
    const std::string what = std::string(test::corpus_name(kind)) + " size 6000 seed 21";
    for (const auto index : all_indexes) {
      expect_every_position(plain, reference, index, shortest_copy - 1, false, what);
      expect_every_position(plain, reference, index, shortest_copy - 1, true, what);
      // The greedy parse's lookahead passes over starts that cannot beat the copy before it.
      expect_every_position(plain, reference, index, 9, false, what);
      expect_stretches(plain, reference, index, what);
    }
  }
}

// Lists sorted part way: the linked lists answer the first searches, until the walks grow
// long enough that every start is sorted (some listed and linked by then, the rest not),
// and the searches from there on go over the sorted starts, through HDMA tables, text,
// period data and tilemaps.
TEST(MatchSearch, ASearchThatSortsItsListsPartWayAsThePlainSearch) {
  std::vector<std::uint8_t> plain = test::make_corpus(test::corpus_kind::hdma, 6000, 3);
  for (const auto kind : {test::corpus_kind::text, test::corpus_kind::period_1000, test::corpus_kind::tilemap}) {
    const std::vector<std::uint8_t> part = test::make_corpus(kind, 4000, 3);
    plain.insert(plain.end(), part.begin(), part.end());
  }
  const std::vector<test::reference_match> reference = reference_matches(plain);
  for (const std::size_t floor : {shortest_copy - 1, std::size_t{9}, std::size_t{40}}) {
    expect_every_position(plain, reference, match_index::candidate_lists, floor, false, "hdma, text, period, tilemap");
    EXPECT_TRUE(tables_at<match_tables>(test::workspace(), 0).lists.sorted) << "never sorted";
  }
}

// Short inputs: the ends of the data, where a copy would run past the last byte.
TEST(MatchSearch, ShortInputsAndTheirEnds) {
  for (std::size_t size = 0; size < 40; ++size) {
    for (const auto kind : {test::corpus_kind::zeros, test::corpus_kind::two_letter, test::corpus_kind::random}) {
      const std::vector<std::uint8_t> plain = test::make_corpus(kind, size, size);
      const std::vector<test::reference_match> reference = reference_matches(plain);
      for (const auto index : all_indexes) {
        expect_every_position(plain, reference, index, shortest_copy - 1, true,
                              std::string(test::corpus_name(kind)) + " size " + std::to_string(size));
      }
    }
  }
}

// Whole 64 KiB blocks over small alphabets, where equal-length matches abound and the
// adaptive search moves to the suffix array partway: the two indexes, built on nothing in
// common, answer alike at every position, and the plain search agrees at a sample of them.
TEST(MatchSearch, IndexesAgreeOnWholeBlocksOfSmallAlphabets) {
  for (std::uint32_t alphabet = 1; alphabet <= 4; ++alphabet) {
    test::seeded_random random{alphabet};
    std::vector<std::uint8_t> plain(buffer_size);
    for (auto& byte : plain) byte = static_cast<std::uint8_t>(random.below(alphabet));
    SCOPED_TRACE("alphabet " + std::to_string(alphabet) + " seed " + std::to_string(alphabet));
    std::vector<copy_match> by_suffixes(plain.size());
    {
      match_search search(test::workspace(), plain, match_index::suffix_array);
      for (std::size_t p = 0; p < plain.size(); ++p) by_suffixes[p] = search.find_longest_copy(p);
    }
    for (const auto index : {match_index::adaptive, match_index::candidate_lists}) {
      match_search search(test::workspace(), plain, index);
      for (std::size_t p = 0; p < plain.size(); ++p) {
        const copy_match found = search.find_longest_copy(p);
        ASSERT_EQ(found.length, by_suffixes[p].length) << index_name(index) << " at " << p;
        ASSERT_EQ(found.start, by_suffixes[p].start) << index_name(index) << " at " << p;
      }
    }
    for (std::size_t p = 0; p < plain.size(); p += 509) {
      const copy_match expected = expected_of(test::longest_match_reference(plain, p), shortest_copy - 1);
      ASSERT_EQ(by_suffixes[p].length, expected.length) << "at " << p;
      ASSERT_EQ(by_suffixes[p].start, expected.start) << "at " << p;
    }
  }
}

// A search forgets the one before it, even one left open on other data.
TEST(MatchSearch, AnOpenForgetsEarlierSearches) {
  const std::vector<std::uint8_t> text = test::make_corpus(test::corpus_kind::text, 3000, 4);
  const std::vector<test::reference_match> text_reference = reference_matches(text);
  const std::vector<std::uint8_t> zeros = test::make_corpus(test::corpus_kind::zeros, 60000, 4);
  for (const auto index : all_indexes) {
    {
      match_search search(test::workspace(), zeros, index);
      for (std::size_t p = 0; p < 50000; p += 7) search.no_copy_can_start(p);
      search.find_longest_copy(59000);
    }
    expect_every_position(text, text_reference, index, shortest_copy - 1, true, "text after zeros");
  }
}

// The suffix order by comparing whole suffixes, shorter first where one is a prefix.
std::vector<std::int32_t> plain_suffix_sort(const std::vector<std::uint8_t>& plain) {
  std::vector<std::int32_t> order(plain.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return std::lexicographical_compare(plain.begin() + a, plain.end(), plain.begin() + b, plain.end());
  });
  return order;
}

void expect_sorted_as_plain(const std::vector<std::uint8_t>& plain, const std::string& what) {
  static suffix_sort_area area;
  std::vector<std::int32_t> order(plain.size(), -1);
  sort_suffixes(plain, order, area);
  ASSERT_EQ(order, plain_suffix_sort(plain)) << what;
}

TEST(MatchSearch, SuffixSortAsAPlainSort) {
  // Noise of one to four letters up to the whole 64 KiB: deep recursion, many equal names.
  for (std::uint32_t alphabet = 2; alphabet <= 4; ++alphabet) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{17},
                                   std::size_t{1000}, buffer_size}) {
      test::seeded_random random{size * 5 + alphabet};
      std::vector<std::uint8_t> plain(size);
      for (auto& byte : plain) byte = static_cast<std::uint8_t>(random.below(alphabet));
      expect_sorted_as_plain(plain, "alphabet " + std::to_string(alphabet) + " size " + std::to_string(size));
    }
  }
  // Every kind; the ones with long repeats at a size the plain sort's long compares allow.
  for (const auto kind : test::all_corpus_kinds) {
    const bool long_repeats = kind == test::corpus_kind::zeros || kind == test::corpus_kind::period_1000 ||
                              kind == test::corpus_kind::period_1500 || kind == test::corpus_kind::tiles ||
                              kind == test::corpus_kind::tilemap;
    const std::size_t size = long_repeats ? 3000 : buffer_size;
    expect_sorted_as_plain(test::make_corpus(kind, size, 8),
                           std::string(test::corpus_name(kind)) + " size " + std::to_string(size));
  }
  // All 256 byte values, falling: every suffix of its own type.
  std::vector<std::uint8_t> falling(4096);
  for (std::size_t i = 0; i < falling.size(); ++i) falling[i] = static_cast<std::uint8_t>(255 - i % 256);
  expect_sorted_as_plain(falling, "falling bytes");
  // Rising: every position but the last is S, and the LMS positions are as sparse as can be.
  std::vector<std::uint8_t> rising(4096);
  for (std::size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<std::uint8_t>(i % 256);
  expect_sorted_as_plain(rising, "rising bytes");
}

// Every string of up to 9 symbols over three values: each way the types, the LMS
// positions and their names can fall at the ends of a short input.
TEST(MatchSearch, SuffixSortOfEveryShortString) {
  for (std::size_t size = 1; size <= 9; ++size) {
    std::vector<std::uint8_t> plain(size, 0);
    for (;;) {
      std::string shown;
      for (const std::uint8_t byte : plain) shown += static_cast<char>('0' + byte);
      expect_sorted_as_plain(plain, shown);
      if (HasFatalFailure()) return;
      std::size_t k = 0;
      while (k < size && plain[k] == 2) plain[k++] = 0;
      if (k == size) break;
      ++plain[k];
    }
  }
}

}  // namespace
}  // namespace cartpack

namespace cartpack {
namespace {

// Records that share a head, tilemaps and text, where the five-byte lists grow long and a
// search goes over to the list of the bytes at the end of its best copy or of its floor,
// with a floor that changes from one position to the next.
TEST(MatchSearch, ChangingFloorsOnRecordsAndTilemaps) {
  for (const auto kind : {test::corpus_kind::records, test::corpus_kind::tilemap, test::corpus_kind::text}) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, 12000, 5);
    const std::vector<test::reference_match> reference = reference_matches(plain);
    for (const auto index : {match_index::adaptive, match_index::candidate_lists}) {
      SCOPED_TRACE(std::string(test::corpus_name(kind)) + ", " + index_name(index));
      match_search search(test::workspace(), plain, index);
      for (std::size_t p = 0; p < plain.size(); ++p) {
        const std::size_t floor = 4 + p * 7 % 23;
        const copy_match expected = expected_of(reference[p], floor);
        const copy_match found = search.find_longest_copy(p, floor);
        ASSERT_EQ(found.length, expected.length) << "at " << p << ", floor " << floor;
        ASSERT_EQ(found.start, expected.start) << "at " << p << ", floor " << floor;
      }
    }
  }
}

// Searches that jump as a parse does after a copy, each followed by the lookahead's search
// one further past the copy's length, on data whose lists are long (text, tilemaps, tiles)
// or share buckets among few starts (a repeated block of noise): the starts passed over
// join the lists only as searches need them, some listed ahead of the position asked.
TEST(MatchSearch, JumpsAndLookaheadsAsAParseAsks) {
  for (const auto kind : {test::corpus_kind::text, test::corpus_kind::tilemap, test::corpus_kind::tiles,
                          test::corpus_kind::period_1500, test::corpus_kind::records}) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, 9000, 8);
    const std::vector<test::reference_match> reference = reference_matches(plain);
    for (const auto index : {match_index::adaptive, match_index::candidate_lists}) {
      SCOPED_TRACE(std::string(test::corpus_name(kind)) + ", " + index_name(index));
      match_search search(test::workspace(), plain, index);
      std::size_t p = 0;
      while (p + 1 < plain.size()) {
        const copy_match here = search.find_longest_copy(p);
        ASSERT_EQ(here.length, expected_of(reference[p], shortest_copy - 1).length) << "at " << p;
        ASSERT_EQ(here.start, expected_of(reference[p], shortest_copy - 1).start) << "at " << p;
        const std::size_t floor = std::max(shortest_copy - 1, here.length);
        const copy_match ahead = search.find_longest_copy(p + 1, floor);
        ASSERT_EQ(ahead.length, expected_of(reference[p + 1], floor).length) << "at " << p + 1 << ", floor " << floor;
        ASSERT_EQ(ahead.start, expected_of(reference[p + 1], floor).start) << "at " << p + 1 << ", floor " << floor;
        p += std::max<std::size_t>(1, here.length + p % 3);
      }
    }
  }
}

// A search after one that sorted its lists, in the same workspace: one over data whose walks
// stay short (its linked lists only), then one that sorts its own, each as the plain search.
TEST(MatchSearch, SearchesAfterOneThatSortedItsLists) {
  const std::vector<std::uint8_t> first = test::make_corpus(test::corpus_kind::records, 5000, 9);
  {
    match_search search(test::workspace(), first, match_index::candidate_lists);
    for (std::size_t p = 0; p < first.size(); ++p) search.find_longest_copy(p);
    ASSERT_TRUE(tables_at<match_tables>(test::workspace(), 0).lists.sorted);
  }
  for (const auto kind : {test::corpus_kind::period_1000, test::corpus_kind::text}) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, 5000, 9);
    expect_every_position(plain, reference_matches(plain), match_index::candidate_lists, shortest_copy - 1, false,
                          std::string(test::corpus_name(kind)) + " after sorted records");
  }
}

}  // namespace
}  // namespace cartpack
