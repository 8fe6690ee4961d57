// The library's patch appliers: what the writers make they give back byte for byte, and
// a patch that does not fit the file, or is damaged or cut short, is named as such and
// writes nothing a caller could take for the target.
#include <gtest/gtest.h>

#include <vector>

#include "finish/bps.h"
#include "finish/ips.h"
#include "finish/patch_appliers.h"
#include "finish/patch_apply.h"
#include "finish/patch_cases.h"
#include "support/hex.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;
using bytes = std::vector<std::uint8_t>;

struct applied {
  apply_result result;
  bytes target;
};

applied patched_by(const bytes& source, const bytes& patch) {
  // The size comes first because the appliers write into a buffer made beforehand. A patch refused
  // at this step returns that status, so the status a case expects may come from either call.
  const apply_result size = patch_target_size(patch, source.size());
  if (size.status != apply_status::ok) return {size, {}};
  bytes target(size.target_length);
  const bool bps = patch.size() >= 4 && patch[0] == 'B';
  // With three arguments these are the library's appliers, not the plain ones in test. The first
  // letter is enough to tell BPS1 from PATCH.
  const apply_result result = bps ? apply_bps(source, patch, target) : apply_ips(source, patch, target);
  target.resize(result.status == apply_status::ok ? result.target_length : 0);
  return {result, target};
}

bytes written_ips(const bytes& source, const bytes& target) {
  bytes patch(ips_patch_bound(target.size()));
  const patch_result result = write_ips(source, target, patch);
  EXPECT_EQ(result.status, patch_status::ok);
  patch.resize(result.patch_length);
  return patch;
}

bytes written_bps(const bytes& source, const bytes& target) {
  bytes patch(bps_patch_bound(source.size(), target.size()));
  const patch_result result = write_bps(source, target, patch, test::patch_workspace());
  EXPECT_EQ(result.status, patch_status::ok);
  patch.resize(result.patch_length);
  return patch;
}

// The three CRC32s a BPS patch ends with, for a hand-built body.
bytes with_crcs(bytes body, const bytes& source, const bytes& target) {
  const auto append = [&](std::uint32_t crc) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  };
  append(test::bitwise_crc32(source));
  append(test::bitwise_crc32(target));
  // This CRC32 runs over the body with the two just appended, so the order of the three calls
  // matters.
  append(test::bitwise_crc32(body));
  return body;
}

TEST(PatchApply, GivesBackWhatTheWritersMade) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    // false for IPS, as write_ips refuses a target shorter than its source and written_ips expects
    // ok.
    const test::patch_pair grown = test::random_pair(seed, false);
    const applied ips = patched_by(grown.source, written_ips(grown.source, grown.target));
    EXPECT_EQ(ips.result.status, apply_status::ok);
    EXPECT_TRUE(ips.target == grown.target);
    const test::patch_pair any = test::random_pair(seed + 1000, true);
    const applied bps = patched_by(any.source, written_bps(any.source, any.target));
    EXPECT_EQ(bps.result.status, apply_status::ok);
    EXPECT_TRUE(bps.target == any.target);
  }
}

TEST(PatchApply, IpsRecordsAsTheFormatHasThem) {
  const bytes source = test::from_hex("00 11 22 33");
  struct ips_case {
    const char* shows;
    const char* patch;
    const char* target;  // empty: the status below
    apply_status status;
  };
  // In the run row, size 0000 is followed by count 0003 and value cc. The ee at offset 6 leaves 4
  // and 5 as zeros. After EOF, 3 more bytes are a final size, 000002 keeping two bytes, while a
  // single byte there is truncated. The plain applier in test refuses bytes after EOF and empty
  // runs, so these rows are checked against written-out results instead.
  const ips_case cases[] = {
      {"a record overwrites", "50 41 54 43 48  00 00 01 00 02 aa bb  45 4f 46", "00 aa bb 33", apply_status::ok},
      {"a run record repeats its byte", "50 41 54 43 48  00 00 00 00 00 00 03 cc  45 4f 46", "cc cc cc 33",
       apply_status::ok},
      {"a record past the end grows the file, the gap zero",
       "50 41 54 43 48  00 00 06 00 01 ee  45 4f 46", "00 11 22 33 00 00 ee", apply_status::ok},
      {"a size after EOF cuts the file", "50 41 54 43 48  45 4f 46 00 00 02", "00 11", apply_status::ok},
      {"a size after EOF past the end makes it longer with zeros", "50 41 54 43 48  45 4f 46 00 00 06",
       "00 11 22 33 00 00", apply_status::ok},
      {"a run of no bytes is passed over", "50 41 54 43 48  00 00 01 00 00 00 00 7a  45 4f 46", "00 11 22 33",
       apply_status::ok},
      {"nothing but the end: the source", "50 41 54 43 48 45 4f 46", "00 11 22 33", apply_status::ok},
      {"no PATCH at the start", "50 41 54 43 58 45 4f 46", "", apply_status::not_a_patch},
      {"a record cut short", "50 41 54 43 48  00 00 01 00 04 aa", "", apply_status::truncated},
      {"no EOF", "50 41 54 43 48  00 00 01 00 01 aa", "", apply_status::truncated},
      {"bytes after EOF that are no size", "50 41 54 43 48 45 4f 46 00", "", apply_status::truncated},
  };
  for (const ips_case& c : cases) {
    SCOPED_TRACE(c.shows);
    const applied result = patched_by(source, test::from_hex(c.patch));
    EXPECT_EQ(result.result.status, c.status);
    if (c.status == apply_status::ok) {
      // Compared as text, so the table has to spell target just as to_hex does.
      EXPECT_EQ(test::to_hex(result.target), c.target);
    }
  }
}

TEST(PatchApply, ABpsPatchForAnotherFileOrDamagedIsNamed) {
  const bytes source = test::from_hex("10 20 30 40 50 60 70 80");
  const bytes target = test::from_hex("10 20 30 40 01 02 10 20");
  const bytes patch = written_bps(source, target);
  // The untouched patch has to apply first, so that each refusal below comes from the one change
  // made.
  ASSERT_EQ(patched_by(source, patch).result.status, apply_status::ok);

  bytes other = source;
  // Same length, one bit off: only the CRC32 can tell this file from the source, and both values
  // are reported.
  other[3] ^= 1;
  const applied wrong = patched_by(other, patch);
  EXPECT_EQ(wrong.result.status, apply_status::wrong_source);
  EXPECT_EQ(wrong.result.expected_crc, test::bitwise_crc32(source));
  EXPECT_EQ(wrong.result.actual_crc, test::bitwise_crc32(other));
  EXPECT_EQ(patched_by(bytes(source.begin(), source.end() - 1), patch).result.status, apply_status::wrong_source);

  bytes damaged = patch;
  // The sizes, 8 and 8, take a byte each after BPS1, so byte 6 opens the metadata size. The stored
  // sizes and source CRC32 still fit the file, hence damaged and not wrong_source.
  damaged[6] ^= 0x40;
  EXPECT_EQ(patched_by(source, damaged).result.status, apply_status::damaged);
  EXPECT_EQ(patched_by(source, bytes(patch.begin(), patch.begin() + 10)).result.status, apply_status::truncated);
  // These 16 bytes are also fewer than the 4 + 3 + 12 = 19 a patch needs, yet the wrong letters
  // decide before the length does.
  EXPECT_EQ(patched_by(source, test::from_hex("42 50 53 32 00 00 00 00 00 00 00 00 00 00 00 00")).result.status,
            apply_status::not_a_patch);
}

TEST(PatchApply, BpsCopiesStayInsideWhatTheyReadFrom) {
  const bytes source = test::from_hex("aa bb cc dd");
  // "BPS1", source 4, target 4, no metadata (numbers end with their top bit set).
  const bytes head = test::from_hex("42 50 53 31 84 84 80");
  struct copy_case {
    const char* shows;
    const char* actions;
    const char* target;
    apply_status status;
  };
  // 86 is 6, a source copy of 2 bytes; 84 moves its cursor on by 2 to cc dd, and 89 is 9, back 4
  // from 4 to 0. 81 11 writes one byte, then 8b 80 copies 3 from offset 0 while writing them. 8a
  // 86 wants 3 bytes from offset 3 of 4, 8a 83 steps back 1 from 0, 90 asks for 5 bytes where 4
  // fit, and 84 makes only 2.
  const copy_case cases[] = {
      {"a source read of all four", "8c", "aa bb cc dd", apply_status::ok},
      {"a source copy from 2, then one back to 0", "86 84 86 89", "cc dd aa bb", apply_status::ok},
      {"a target read, then a target copy over itself", "81 11 8b 80", "11 11 11 11", apply_status::ok},
      {"a source copy past the source's end", "8a 86", "", apply_status::bad_reference},
      {"a source copy before its start", "8a 83", "", apply_status::bad_reference},
      {"a target copy of what is not written yet", "8b 80", "", apply_status::bad_reference},
      {"an action past the target's size", "90", "", apply_status::bad_reference},
      {"actions that end short of the target", "84", "", apply_status::truncated},
  };
  for (const copy_case& c : cases) {
    SCOPED_TRACE(c.shows);
    bytes body = head;
    const bytes actions = test::from_hex(c.actions);
    body.insert(body.end(), actions.begin(), actions.end());
    // Rows that fail have no target, so its CRC32 is taken over four zeros. The source and patch
    // CRC32s are right in each row, which leaves the actions to bring about the expected status.
    const bytes target = c.status == apply_status::ok ? test::from_hex(c.target) : bytes(4, 0);
    const applied result = patched_by(source, with_crcs(body, source, target));
    EXPECT_EQ(result.result.status, c.status);
    if (c.status == apply_status::ok) {
      EXPECT_EQ(test::to_hex(result.target), c.target);
    }
  }
}

}  // namespace
