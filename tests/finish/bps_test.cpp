// The BPS writer: patches read back by the plain applier, CRCs and all, give the target
// byte for byte; the head and actions are checked exactly on small cases.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "finish/bps.h"
#include "finish/bps_before.h"
#include "finish/patch_apply.h"
#include "finish/patch_appliers.h"
#include "finish/patch_cases.h"
#include "support/edit_pairs.h"
#include "support/hex.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;

// Sizes the buffer to bps_patch_bound, which is meant to leave room for any patch, so a status
// other than ok is reported as a failure. The checks are EXPECT ones because ASSERT can't return
// from a function that gives a value. A failed write comes back as an empty vector, so callers
// never mistake the zero-filled buffer for a patch.
std::vector<std::uint8_t> write(const std::vector<std::uint8_t>& source, const std::vector<std::uint8_t>& target) {
  std::vector<std::uint8_t> patch(bps_patch_bound(source.size(), target.size()));
  const patch_result result = write_bps(source, target, patch, test::patch_workspace());
  EXPECT_EQ(result.status, patch_status::ok);
  EXPECT_LE(result.patch_length, patch.size());
  patch.resize(result.status == patch_status::ok ? result.patch_length : 0);
  return patch;
}

// An ASSERT that fails here returns from this helper alone, so the calling test goes on to its
// next step. The applier's error text comes first, since after an error the target says little.
// The size is compared before the bytes, so that a short or long result is reported with its two
// lengths.
void expect_round_trip(const std::vector<std::uint8_t>& source, const std::vector<std::uint8_t>& target) {
  const std::vector<std::uint8_t> patch = write(source, target);
  const test::applied_patch applied = test::apply_bps(source, patch);
  ASSERT_EQ(applied.error, "");
  ASSERT_EQ(applied.target.size(), target.size());
  ASSERT_TRUE(applied.target == target);
}

// The length of the patch the greedy writer before this one makes.
std::size_t length_before(const std::vector<std::uint8_t>& source, const std::vector<std::uint8_t>& target) {
  // The two tables take 4 Mi slots of 4 bytes each, 32 MiB together, too much for a usual thread
  // stack. One heap copy per thread is kept between calls. What an earlier call left there does no
  // harm, because the greedy writer zeroes the slots it will use before it reads them.
  thread_local const std::unique_ptr<test::bps_before::tables> tables = std::make_unique<test::bps_before::tables>();
  std::vector<std::uint8_t> patch(bps_patch_bound(source.size(), target.size()));
  const patch_result result = test::bps_before::write_bps(source, target, patch, *tables);
  EXPECT_EQ(result.status, patch_status::ok);
  return result.patch_length;
}

// The patch without its three CRCs, which are checked by the applier.
std::string actions_hex(const std::vector<std::uint8_t>& patch) {
  // The patch must hold at least 12 bytes: on a shorter one the unsigned subtraction wraps round
  // and first() is asked for more than there is.
  return test::to_hex(std::span(patch).first(patch.size() - 12));
}

// Three angles: the empty input, whose CRC is 0; the standard check string "123456789"; and random
// bytes held against a bit-by-bit reference.
TEST(bps, crc32_is_the_zip_one) {
  EXPECT_EQ(crc32(std::span<const std::uint8_t>()), 0u);
  const std::string check = "123456789";
  const std::vector<std::uint8_t> bytes(check.begin(), check.end());
  EXPECT_EQ(crc32(bytes), 0xcbf43926u);
  const test::patch_pair pair = test::random_pair(3, true);
  EXPECT_EQ(crc32(pair.source), test::bitwise_crc32(pair.source));
}

// Each byte after the first also takes 1 off what is left, so no value has two spellings and the
// ranges join up: one byte reaches 7f, two reach 80 + 3fff = 407f, three reach 4080 + 1fffff =
// 20407f. The rows stand on both sides of each of these limits.
TEST(bps, numbers_take_the_bytes_the_format_gives_them) {
  struct row {
    std::uint64_t value;
    std::size_t length;
  };
  for (const row r : {row{0, 1}, row{0x7f, 1}, row{0x80, 2}, row{0x407f, 2}, row{0x4080, 3}, row{0x20407f, 3},
                      row{0x204080, 4}, row{0xffffffff, 5}}) {
    EXPECT_EQ(bps_number_length(r.value), r.length) << std::hex << r.value;
  }
}

// The last byte of each number has its top bit set, so 1c is written 9c. A copy has a second
// number: the distance from where the last copy of its kind ended, doubled, with the low bit set
// for a step back. So 9a 92 is (7 - 1) << 2 | 2 = 1a, a source copy of 7, then 9 << 1 = 12,
// forward by 9 from 0.
TEST(bps, small_cases_give_exactly_these_actions) {
  struct row {
    std::string source, target, actions, what;
  };
  // Head: "BPS1" source size, target size, 80 (no metadata). An action number is
  // (length - 1) << 2 | kind, so 8 bytes of source read is 1c, one target byte 01.
  const std::vector<row> rows{
      {"", "", "42505331 80 80 80", "nothing at all"},
      {"00 11 22 33 44 55 66 77", "00 11 22 33 44 55 66 77", "42505331 88 88 80 9c", "no change: one source read"},
      {"00 11 22 33 44 55 66 77", "00 11 22 33 44 55 66 78", "42505331 88 88 80 98 81 78",
       "a source read of 7, then one target byte"},
      {"00 11 22 33 44", "00 11 22 33 45", "42505331 85 85 80 8c 81 45",
       "a source read of 4 pays 3: taken, then one target byte"},
      {"00 11 22 33", "00 11 22 34", "42505331 84 84 80 8d 00112234",
       "a source read of 3 pays too little: all one target read"},
      {"00 11 22 33 44 55 66 77 88 99", "ff 00 11 22 33 44 55 66 77 88 99 ee", "42505331 8a 8c 80 81 ff a6 80 81 ee",
       "a block moved by one: a source copy from 0"},
      {"00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff", "00 11 22 33 44 55 66 77 fe ff 99 aa bb cc dd ee ff",
       "42505331 90 91 80 9c 85 fe ff 9a 92",
       "bytes put in: a source read, the two new bytes, a source copy of the rest from 9"},
      {"00 11 22 33 44 55 66 77 88 99 aa bb", "00 11 22 33 44 55 66 77 ff 99 aa bb",
       "42505331 8c 8c 80 9c 8d ff 99 aa bb", "a source read, then the changed byte and the 3 after it"},
      {"", "61 61 61 61 61 61 61 61 61 61 61 61", "42505331 80 8c 80 81 61 ab 80",
       "a run: one byte, then a target copy of 11 from 0 onto itself"},
      {"a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 b0 b1", "ff a4 a5 a6 a7 a8 a9 b0 b1", "42505331 8c 89 80 81 ff 9e 88",
       "a source copy of 8 from 4"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto source = test::from_hex(r.source);
    const auto target = test::from_hex(r.target);
    const std::vector<std::uint8_t> patch = write(source, target);
    // Stops here if the write failed and gave an empty patch, which actions_hex could not cut 12
    // bytes from.
    ASSERT_GE(patch.size(), 12u);
    // The expected text goes through from_hex and to_hex too, so how a row spaces its digits makes
    // no difference.
    EXPECT_EQ(actions_hex(patch), test::to_hex(test::from_hex(r.actions)));
    expect_round_trip(source, target);
  }
}

TEST(bps, a_patch_span_too_small_is_output_full_at_every_length) {
  const test::patch_pair pair = test::random_pair(5, true);
  const std::vector<std::uint8_t> whole = write(pair.source, pair.target);
  // Tries each length up to 8, then steps by about an eighth: 8, 10, 12, 14, 16, 19. The whole
  // length is left out, because there the patch fits.
  for (std::size_t room = 0; room < whole.size(); room += 1 + room / 8) {
    std::vector<std::uint8_t> patch(room);
    EXPECT_EQ(write_bps(pair.source, pair.target, patch, test::patch_workspace()).status, patch_status::output_full) << "room " << room;
  }
}

TEST(bps, random_pairs_grown_and_cut_apply_back_to_their_targets_in_no_more_bytes_than_before) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const test::patch_pair pair = test::random_pair(seed, true);
    expect_round_trip(pair.source, pair.target);
    // The limit holds pair by pair, not on average, so one pair that grows fails the test. It
    // means something only beside the round trip above, as a wrong patch could be short too.
    EXPECT_LE(write(pair.source, pair.target).size(), length_before(pair.source, pair.target));
  }
}

// Images of 1 and 2 MiB after scattered block edits: the library's applier gives the
// target back, and no patch is longer than the greedy writer's before.
TEST(bps, scattered_block_edits_apply_back_in_no_more_bytes_than_before) {
  struct row {
    test::corpus_kind kind;
    std::size_t mib;
    std::size_t blocks;
  };
  using enum test::corpus_kind;
  for (const row r : {row{random, 1, 20}, row{tiles, 2, 50}, row{text, 1, 30}, row{tilemap, 2, 20},
                      row{records, 1, 50}, row{font_2bpp, 2, 30}, row{hdma, 1, 20}, row{two_letter, 2, 50}}) {
    SCOPED_TRACE(test::corpus_name(r.kind));
    const test::edited_image pair = test::scattered_block_edits(r.kind, r.mib << 20, r.blocks, r.blocks);
    const std::vector<std::uint8_t> patch = write(pair.source, pair.target);
    // The applier writes into a span the caller provides, so it has to have the target's size
    // beforehand.
    std::vector<std::uint8_t> back(pair.target.size());
    const apply_result applied = apply_bps(pair.source, patch, back);
    ASSERT_EQ(applied.status, apply_status::ok);
    EXPECT_TRUE(back == pair.target);
    EXPECT_LE(patch.size(), length_before(pair.source, pair.target));
  }
}

TEST(bps, the_same_input_gives_the_same_patch_whatever_ran_before) {
  const test::patch_pair small = test::random_pair(8, true);
  const std::vector<std::uint8_t> first = write(small.source, small.target);
  const test::patch_pair large = test::random_pair(9, true);
  // This result is dropped: the call is there for what it may leave in the workspace, which must
  // not show in the third patch.
  write(large.source, large.target);
  EXPECT_TRUE(write(small.source, small.target) == first);
}

// Each thread with a workspace of its own writes the patch one thread writes.
TEST(bps, threads_with_workspaces_of_their_own_write_what_one_thread_writes) {
  std::vector<test::patch_pair> pairs;
  std::vector<std::vector<std::uint8_t>> alone;
  for (std::uint64_t seed = 20; seed < 24; ++seed) {
    pairs.push_back(test::random_pair(seed, true));
    alone.push_back(write(pairs.back().source, pairs.back().target));
  }
  constexpr std::size_t threads = 8;
  // Has its full size before a thread starts, so the outer vector never reallocates and each
  // thread appends to its own element alone, without a lock.
  std::vector<std::vector<std::vector<std::uint8_t>>> written(threads);
  std::vector<std::thread> running;
  for (std::size_t t = 0; t < threads; ++t) {
    // t is copied because the loop changes it while the thread runs. The rest is captured by
    // reference and outlives the threads, which are joined below.
    running.emplace_back([&, t] {
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        // Each thread starts at another pair: with 4 pairs, thread 1 takes 1, 2, 3, 0.
        // Neighbouring threads thus work on different inputs, and threads 0 and 4 on the same ones
        // in the same order. The comparison at the end uses the same index.
        const test::patch_pair& pair = pairs[(k + t) % pairs.size()];
        std::vector<std::uint8_t> patch(bps_patch_bound(pair.source.size(), pair.target.size()));
        const patch_result result = write_bps(pair.source, pair.target, patch, test::patch_workspace());
        // A failed write is stored as an empty patch, which then differs from the one in alone.
        patch.resize(result.status == patch_status::ok ? result.patch_length : 0);
        written[t].push_back(patch);
      }
    });
  }
  // All joins come before the first read of written, so the comparison can't race with a thread.
  for (std::thread& thread : running) thread.join();
  for (std::size_t t = 0; t < threads; ++t) {
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      EXPECT_EQ(written[t][k], alone[(k + t) % pairs.size()]) << "thread " << t << ", pair " << k;
    }
  }
}

TEST(bps, moved_and_repeated_blocks_become_copies) {
  // A 64 KiB block moved by 1000 bytes and a long run: the patch is a small fraction.
  test::seeded_random random{21};
  std::vector<std::uint8_t> source(200000);
  for (auto& byte : source) byte = random.byte();
  // Drops the first 1000 bytes, then puts 30000 equal bytes in at 5000. A source copy of 5000 from
  // 1000, a single ee, a target copy of it onto itself and a source copy of 194000 from 6000 are
  // enough for all 229000 bytes, so the limit of 200 leaves ample slack.
  std::vector<std::uint8_t> target(source.begin() + 1000, source.end());
  target.insert(target.begin() + 5000, 30000, 0xee);
  const std::vector<std::uint8_t> patch = write(source, target);
  EXPECT_LT(patch.size(), 200u);
  expect_round_trip(source, target);
}

}  // namespace
