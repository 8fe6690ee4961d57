// The IPS writer: exact records for small cases, and every patch applied by the plain
// applier giving the target byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "finish/ips.h"
#include "finish/patch_appliers.h"
#include "finish/patch_cases.h"
#include "support/hex.h"

namespace {

using namespace cartpack;

struct written_patch {
  patch_result result;
  std::vector<std::uint8_t> bytes;
};

written_patch write(const std::vector<std::uint8_t>& source, const std::vector<std::uint8_t>& target) {
  std::vector<std::uint8_t> patch(ips_patch_bound(target.size()));
  const patch_result result = write_ips(source, target, patch);
  patch.resize(result.status == patch_status::ok ? result.patch_length : 0);
  return {result, patch};
}

// Writes, checks the bound, applies, compares.
void expect_round_trip(const std::vector<std::uint8_t>& source, const std::vector<std::uint8_t>& target) {
  // ASSERT leaves this helper only, not the test that called it, so a loop over rows goes on to
  // its next row after a failure here.
  const written_patch patch = write(source, target);
  ASSERT_EQ(patch.result.status, patch_status::ok);
  EXPECT_LE(patch.result.patch_length, ips_patch_bound(target.size()));
  const test::applied_patch applied = test::apply_ips(source, patch.bytes);
  ASSERT_EQ(applied.error, "");
  // Sizes go first because the failure message below walks target over the length of
  // applied.target and would read past a shorter one.
  ASSERT_EQ(applied.target.size(), target.size());
  ASSERT_TRUE(applied.target == target) << "first difference at "
                                        << std::mismatch(applied.target.begin(), applied.target.end(), target.begin()).first -
                                               applied.target.begin();
}

const std::string patch_head = "50 41 54 43 48";
const std::string eof = "45 4f 46";

TEST(ips, small_cases_give_exactly_these_records) {
  struct row {
    std::string source, target, patch, what;
  };
  // A plain record costs 5 bytes and its data, a run record 8. Alone, 4 equal bytes cost 9 plain
  // and 8 as a run; 3 cost 8 either way and stay plain. Inside a record a run also costs a new
  // 5-byte head for what follows: 14 bytes beat 8 + 5 = 13, while 13 only tie. With nothing after
  // it, a run of 9 already gains 1. An unchanged gap of 5 costs as much as a new head, and there
  // the record is split.
  const std::vector<row> rows{
      {"", "", patch_head + eof, "nothing to change: PATCH EOF"},
      {"00 11 22", "00 11 22", patch_head + eof, "no change"},
      {"00 11 22 33", "00 ff 22 33", patch_head + "000001 0001 ff" + eof, "one byte"},
      {"00 00 00 00 00 00 00 00", "01 00 00 00 02 00 00 00", patch_head + "000000 0005 01 00 00 00 02" + eof,
       "an unchanged stretch of 3 is carried"},
      {"00 00 00 00 00 00 00 00 00 00 00", "01 00 00 00 00 00 02 00 00 00 00",
       patch_head + "000000 0001 01 000006 0001 02" + eof, "one of 5 starts a new record"},
      {"00 11", "00 11 22 00", patch_head + "000002 0002 22 00" + eof, "grown: the new zero byte is carried too"},
      {"", "77 77 77 77 77 77 77 77 77", patch_head + "000000 0000 0009 77" + eof, "a run of 9 at a record's start"},
      {"", "77 77 77 77", patch_head + "000000 0000 0004 77" + eof, "a run of 4 standing alone"},
      {"", "77 77 77", patch_head + "000000 0003 777777" + eof, "a run of 3 stays plain"},
      {"00 00 00 00 00 00 00 00 00 00 00 00 00 00", "77 77 77 77 77 77 77 77 00 00 00 00 01 00",
       patch_head + "000000 000d 7777777777777777 00000000 01" + eof, "a run of 8 with a change 4 after it stays plain"},
      {"", "01 05 05 05 05 05 05 05 05 05 05 05 05 05 05 02",
       patch_head + "000000 0001 01 000001 0000 000e 05 00000f 0001 02" + eof, "a run of 14 inside ends the record"},
      {"", "01 05 05 05 05 05 05 05 05 05 05 05 05 05 02",
       patch_head + "000000 000f 01 05050505050505050505050505 02" + eof, "a run of 13 inside stays"},
      {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "01 05 05 05 05 05 05 05 05 05 00 00 00 00 00",
       patch_head + "000000 0001 01 000001 0000 0009 05" + eof, "a lone run of 9 inside ends the record"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto source = test::from_hex(r.source);
    const auto target = test::from_hex(r.target);
    const written_patch patch = write(source, target);
    ASSERT_EQ(patch.result.status, patch_status::ok);
    EXPECT_EQ(test::to_hex(patch.bytes), test::to_hex(test::from_hex(r.patch)));
    expect_round_trip(source, target);
  }
}

TEST(ips, a_record_never_starts_at_the_offset_that_reads_as_eof) {
  // Offsets are written high byte first, so this one comes out as 45 4f 46, the letters EOF, and
  // an applier would stop there.
  constexpr std::size_t eof_offset = 0x454f46;
  struct row {
    std::size_t at, length;
    std::uint8_t value;
    std::size_t grow;
    const char* what;
  };
  // A 2-byte size holds at most ffff, so a change begun at 454f46 - ffff = 444f47 fills one record
  // up to 454f45, and the next would fall exactly on the forbidden offset.
  const std::array rows{
      row{eof_offset, 1, 0x99, 0, "one byte there"},
      row{eof_offset, 30, 0x99, 0, "a run starting there"},
      row{eof_offset - 0xffff, 0xffff, 0x5a, 0, "a record ending just before it, by its size limit"},
      row{eof_offset - 0xffff, 0xffff + 3, 0x5a, 0, "records ending at it by the size limit, and a run on"},
      row{eof_offset - 2, 1, 0x99, 0, "a change two before it, nothing at it"},
      row{eof_offset, 0, 0x00, 10, "the image grows from exactly there"},
  };
  std::vector<std::uint8_t> source(eof_offset + 100);
  // Neighbours differ by 7 or 8 here, so the source holds no runs of its own. At 454f46 it is 91,
  // which makes the 99 written there a real change.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::uint8_t> base = source;
    // Cut to end right before 454f46, so the first new byte lands on that offset.
    if (r.grow != 0) base.resize(eof_offset);
    std::vector<std::uint8_t> target = base;
    for (std::size_t k = 0; k < r.length; ++k) target[r.at + k] = r.value;
    for (std::size_t k = 0; k < r.grow; ++k) target.push_back(static_cast<std::uint8_t>(k));
    const written_patch patch = write(base, target);
    ASSERT_EQ(patch.result.status, patch_status::ok);
    // No record offset is 454f46, so the only "EOF" an applier meets is the last one.
    for (std::size_t at = 5; at + 3 < patch.bytes.size();) {
      const std::size_t offset = std::size_t{patch.bytes[at]} << 16 | std::size_t{patch.bytes[at + 1]} << 8 | patch.bytes[at + 2];
      ASSERT_NE(offset, eof_offset);
      const std::size_t size = std::size_t{patch.bytes[at + 3]} << 8 | patch.bytes[at + 4];
      // Size 0 marks a run, whose count and value take 3 more bytes; otherwise that many data
      // bytes follow the head.
      at += 5 + (size == 0 ? 3 : size);
    }
    expect_round_trip(base, target);
  }
}

TEST(ips, changes_past_what_3_bytes_reach_are_refused_and_up_to_it_written) {
  constexpr std::size_t limit = std::size_t{1} << 24;
  std::vector<std::uint8_t> source(limit);
  {
    std::vector<std::uint8_t> target = source;
    target[limit - 1] = 1;
    SCOPED_TRACE("the last byte 3 bytes reach");
    expect_round_trip(source, target);
  }
  {
    std::vector<std::uint8_t> target = source;
    target.push_back(0);
    EXPECT_EQ(write(source, target).result.status, patch_status::offset_too_large) << "grown past ffffff";
  }
  {
    std::vector<std::uint8_t> big(limit + 10);
    std::vector<std::uint8_t> target = big;
    target[limit + 3] = 1;
    EXPECT_EQ(write(big, target).result.status, patch_status::offset_too_large) << "a change at 1000003";
    target = big;
    // What counts is where the changes lie, not how long the image is: the unchanged tail past the
    // limit needs no record.
    target[limit - 2] = 9;
    SCOPED_TRACE("a large image changed only below 1000000");
    expect_round_trip(big, target);
  }
  {
    // A run of equal changed bytes running on to the limit and past it: refused, never cut short silently.
    std::vector<std::uint8_t> target = source;
    target.resize(limit + 20, 0x42);
    // The run starts at limit + 20 - 60, so 40 of its bytes lie below the limit and 20 past it.
    std::fill(target.end() - 60, target.end(), std::uint8_t{0x42});
    EXPECT_EQ(write(source, target).result.status, patch_status::offset_too_large) << "a run over the limit";
  }
}

TEST(ips, a_shorter_target_is_refused) {
  EXPECT_EQ(write(test::from_hex("00 11 22"), test::from_hex("00 11")).result.status, patch_status::target_shorter);
  EXPECT_EQ(write(test::from_hex("00"), {}).result.status, patch_status::target_shorter);
}

TEST(ips, a_patch_span_too_small_is_output_full_at_every_length) {
  const test::patch_pair pair = test::random_pair(11, false);
  const written_patch whole = write(pair.source, pair.target);
  ASSERT_EQ(whole.result.status, patch_status::ok);
  // The step grows with the room: 0 to 8 one by one, then 10, 12, 14, 16, 19, which keeps the
  // number of writes small for a long patch.
  for (std::size_t room = 0; room < whole.result.patch_length; room += 1 + room / 8) {
    std::vector<std::uint8_t> patch(room);
    EXPECT_EQ(write_ips(pair.source, pair.target, patch).status, patch_status::output_full) << "room " << room;
  }
}

TEST(ips, random_pairs_apply_back_to_their_targets) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // false has to give a target no shorter than its source, since the round trip expects ok and a
    // shorter one is refused.
    const test::patch_pair pair = test::random_pair(seed, false);
    expect_round_trip(pair.source, pair.target);
  }
}

TEST(ips, worst_cases_stay_within_the_bound) {
  struct row {
    std::size_t period;  // a changed byte every period bytes
    std::size_t size;
  };
  // Period 1 needs 5 records, as 300000 bytes pass four full ones of 65535. At period 6 each
  // change sits behind a gap of 5 and takes a record of its own, 6 patch bytes for 6 bytes of
  // image.
  for (const row r : {row{1, 300000}, row{2, 70000}, row{5, 70000}, row{6, 70000}, row{15, 70000}}) {
    SCOPED_TRACE(testing::Message() << "a change every " << r.period << " bytes");
    std::vector<std::uint8_t> source(r.size);
    std::vector<std::uint8_t> target(r.size);
    // 1 + i % 3 is never 0, so each of these differs from the zero source; at period 1 neighbours
    // differ too and no run can form.
    for (std::size_t i = 0; i < r.size; i += r.period) target[i] = static_cast<std::uint8_t>(1 + i % 3);
    expect_round_trip(source, target);
  }
}

}  // namespace
