// The decode and encode jobs end to end where a case needs code: the order of notices
// and report lines on one stream, and blocks too large to keep as hex files. The plain
// cases are folders in cases/.
#include <gtest/gtest.h>

#include "cli/run_tool.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// The value is the same throughout, so a test can compare the whole image with a fresh filler to
// show that nothing in it changed.
std::vector<std::uint8_t> filler(std::size_t size) { return std::vector<std::uint8_t>(size, 0xee); }

// GoogleTest builds a new fixture for each test, so folder is made anew and files from one test
// don't reach the next.
struct job_fixture : ::testing::Test {
  fs::path folder = make_scratch_folder();

  // The test must put rom.bin in the folder first. Offsets and limits in the script are hex.
  tool_run run(std::string_view script) {
    write_text(folder / "script.txt", script);
    return run_tool(folder, {"rom.bin", "script.txt"});
  }
  std::vector<std::uint8_t> rom() { return read_file(folder / "rom.bin"); }
  std::vector<std::uint8_t> file(const char* name) { return read_file(folder / name); }
};

using DecodeJob = job_fixture;
using EncodeJob = job_fixture;

TEST_F(DecodeJob, PointerCodeNoticesComeBeforeTheReportLine) {
  // The notices come before the job's report line, and the final warning after all.
  write_file(folder / "rom.bin", from_hex("7f 01 ff 02 03 41 7f 00 00 00 ff"));
  // run() isn't used here because it captures the two output streams apart, which would lose the
  // order under test. The encode reads the out.bin that the decode before it wrote, and its limit
  // of 1 is too small for the 3-byte stream.
  write_text(folder / "script.txt", "decode_gyruss 0 out.bin encode_gyruss 0 1 out.bin");
  EXPECT_EQ(run_tool_merged(folder, {"rom.bin", "script.txt"}).out,
            "Uh oh: Problem - 7f vram ptr code detected\nUh oh: Problem - 7f vram ptr code detected\n0 b\n"
            "out.bin: 0 ==> 3 || 1  [Overflow! Manually insert data and remap ptr]\nProblem: Check error log!\n");
}

TEST_F(DecodeJob, FaultyStreamsKeepTheGoodPrefixAndSayWhere) {
  struct fault_case {
    std::vector<std::uint8_t> image;
    const char* script;
    const char* err;
    std::vector<std::uint8_t> kept;
  };
  // 516 runs of 127 make 65,532 bytes; the next one would take the output past 64 KiB.
  std::vector<std::uint8_t> long_stream;
  // Each pair is one run token, so the 517th starts at 516 * 2 = 1032, hex 408, with fffc bytes
  // already decoded. Its 127 bytes would make 65,659, past the 65,536 allowed.
  for (int i = 0; i < 517; ++i) long_stream.insert(long_stream.end(), {0x7f, 0x11});
  long_stream.push_back(0xff);
  // In the first case 10010 - 10 leaves exactly 10000 bytes to read, all zeros that decode to
  // nothing and never end the stream.
  const fault_case cases[] = {
      {std::vector<std::uint8_t>(0x10010, 0), "decode_rampart 10 out.bin",
       "Error: decode_rampart at 10: the stream does not end within the 10000 bytes read; out.bin holds the 0 bytes "
       "decoded before it\n",
       {}},
      {long_stream, "decode_rampart 0 out.bin",
       "Error: decode_rampart at 0: the token at 408 would take the decoded data past 10000 bytes; out.bin holds the "
       "fffc bytes decoded before it\n",
       std::vector<std::uint8_t>(516 * 127, 0x11)},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.script);
    write_file(folder / "rom.bin", c.image);
    const tool_run result = run(c.script);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(c.err) + "Problem: Check error log!\n");
    EXPECT_EQ(file("out.bin"), c.kept);
    EXPECT_EQ(rom(), c.image);
  }
}

TEST_F(EncodeJob, InputsThatCannotBeEncodedWriteNothing) {
  write_file(folder / "rom.bin", filler(0x10));
  // One byte over the block size, so the input's length alone refuses it, however short its stream
  // would be.
  write_file(folder / "big.bin", std::vector<std::uint8_t>(0x10001, 1));
  std::vector<std::uint8_t> noise(0x10000);
  // Neighbouring bytes differ by 7, or by 8 where i crosses a multiple of 256, so there are no
  // runs to shorten. The file is exactly 10000 bytes and passes the length check; only its stream
  // is too long.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  write_file(folder / "noise.bin", noise);
  // The limit of 100000 is far above one block, so neither refusal comes from it. The second error
  // also shows that the first doesn't stop the script.
  const tool_run result = run("encode_rampart 0 100000 big.bin encode_gyruss 0 100000 noise.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error: encode_rampart at 0: big.bin is longer than 10000 bytes, the most one block holds; nothing "
            "written\n"
            "Error: encode_gyruss at 0: the stream for noise.bin would pass 10000 bytes, the most one block holds; "
            "nothing written\n"
            "Problem: Check error log!\n");
  EXPECT_EQ(rom(), filler(0x10));
  for (const char* side : {"big.bin.enc", "noise.bin.enc"}) EXPECT_FALSE(fs::exists(folder / side));
}

TEST_F(EncodeJob, LengthsAFormatCannotTakeWriteNothing) {
  write_file(folder / "rom.bin", filler(0x10));
  // One more than 7fff but well under a full block, so only the format's own count refuses it.
  write_file(folder / "big.bin", std::vector<std::uint8_t>(0x8000, 1));
  const tool_run result = run("encode_oni2 8 100000 big.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error: encode_oni2 at 8: big.bin is 8000 bytes, more than the 7fff the oni2 format can count; nothing "
            "written\n"
            "Problem: Check error log!\n");
  EXPECT_EQ(rom(), filler(0x10));
  EXPECT_FALSE(fs::exists(folder / "big.bin.enc"));
}

TEST_F(EncodeJob, ExactlyOneBlockIsAccepted) {
  // The image starts empty, so its final size is what the encode wrote: 517 runs of 2 bytes and an
  // end byte, 1035 or hex 40b. The limit doesn't pad it.
  write_file(folder / "rom.bin", {});
  write_file(folder / "full.bin", std::vector<std::uint8_t>(0x10000, 9));
  const tool_run result = run("encode_rampart 0 100000 full.bin");
  EXPECT_EQ(result.exit_status, 0);
  // 516 runs of 127 and a last run of 4.
  EXPECT_EQ(result.out, "full.bin: 0 ==> 40b || 100000\n");
  EXPECT_EQ(rom().size(), 0x40bu);
}

}  // namespace
}  // namespace cartpack::test
