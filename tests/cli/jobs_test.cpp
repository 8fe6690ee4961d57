// The decode and encode jobs end to end: report lines, the fit test, side files, the
// image byte for byte, and every failure a user can cause.
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/run_tool.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// 41 42 42 42 in the rampart format: a literal of one, a run of three, the end marker.
const std::vector<std::uint8_t> plain_abbb = from_hex("41 42 42 42");
const std::vector<std::uint8_t> stream_abbb = from_hex("81 41 03 42 ff");

std::vector<std::uint8_t> filler(std::size_t size) { return std::vector<std::uint8_t>(size, 0xee); }

// The image with bytes put at offset.
std::vector<std::uint8_t> with(std::vector<std::uint8_t> image, std::size_t offset,
                               const std::vector<std::uint8_t>& bytes) {
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  return image;
}

struct job_fixture : ::testing::Test {
  fs::path folder = make_scratch_folder();

  tool_run run(std::string_view script) {
    write_text(folder / "script.txt", script);
    return run_tool(folder, {"rom.bin", "script.txt"});
  }
  std::vector<std::uint8_t> rom() { return read_file(folder / "rom.bin"); }
  std::vector<std::uint8_t> file(const char* name) { return read_file(folder / name); }
};

using DecodeJob = job_fixture;
using EncodeJob = job_fixture;

TEST_F(DecodeJob, ReportsTheStreamEndAndWritesThePlainBytes) {
  write_file(folder / "rom.bin", with(filler(0x40), 0x20, stream_abbb));
  write_text(folder / "out.bin", "an older file, replaced");
  const tool_run result = run("decode_rampart 20 out.bin");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "20 25\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(file("out.bin"), plain_abbb);
}

TEST_F(DecodeJob, AnEmptyBlockReplacesTheFileWithAnEmptyOne) {
  write_file(folder / "rom.bin", from_hex("ff"));
  write_text(folder / "out.bin", "old contents");
  const tool_run result = run("decode_gyruss 0 out.bin");
  EXPECT_EQ(result.out, "0 1\n");
  EXPECT_TRUE(file("out.bin").empty());
}

TEST_F(DecodeJob, PointerCodesShowOneNoticeEach) {
  write_file(folder / "rom.bin", from_hex("7f 01 ff 02 03 41 7f 00 00 00 ff"));
  const tool_run result = run("decode_gyruss 0 out.bin");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "0 b\n");
  EXPECT_EQ(result.err, "Uh oh: Problem - 7f vram ptr code detected\nUh oh: Problem - 7f vram ptr code detected\n");
  EXPECT_EQ(to_hex(file("out.bin")), "41 41 41");
  // The notices come before the job's report line, and the final warning after all.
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
  for (int i = 0; i < 517; ++i) long_stream.insert(long_stream.end(), {0x7f, 0x11});
  long_stream.push_back(0xff);
  const fault_case cases[] = {
      {from_hex("00 00 03 41 82 42"), "decode_rampart 2 out.bin",
       "Error: decode_rampart at 2: the token at 4 runs past the end of the image at 6; out.bin holds the 3 bytes "
       "decoded before it\n",
       from_hex("41 41 41")},
      {from_hex("05 41"), "decode_rampart 2 out.bin",
       "Error: decode_rampart at 2: the token at 2 runs past the end of the image at 2; out.bin holds the 0 bytes "
       "decoded before it\n",
       {}},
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

TEST_F(DecodeJob, StreamsDependOnNothingButTheImage) {
  // The first decode fills the buffers with 41s; the second block is cut by the end of
  // the image and must not run on into those leftovers.
  std::vector<std::uint8_t> image = from_hex("80");
  image.resize(257, 0x41);
  image.push_back(0xff);
  image.insert(image.end(), {0x05});
  write_file(folder / "rom.bin", image);
  const tool_run result = run("decode_rampart 0 a.bin decode_rampart 102 b.bin");
  EXPECT_EQ(result.out, "0 102\n");
  EXPECT_NE(result.err.find("decode_rampart at 102: the token at 102 runs past the end of the image"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(file("b.bin").empty());
}

TEST_F(DecodeJob, OutputFileThatCannotBeCreated) {
  write_file(folder / "rom.bin", stream_abbb);
  const tool_run result = run("decode_rampart 0 missing/out.bin decode_rampart 0 ok.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "0 5\n");
  EXPECT_EQ(result.err,
            "Error: decode_rampart at 0: cannot create missing/out.bin: No such file or directory; nothing decoded\n"
            "Problem: Check error log!\n");
  EXPECT_EQ(file("ok.bin"), plain_abbb);
  EXPECT_EQ(rom(), stream_abbb);
}

TEST_F(DecodeJob, OutputFileOnAFullDisk) {
  if (tool_under_wine()) GTEST_SKIP() << "wine reports no error writing to /dev/full";
  write_file(folder / "rom.bin", stream_abbb);
  const tool_run result = run("decode_rampart 0 /dev/full decode_rampart 0 ok.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "0 5\n0 5\n");
  EXPECT_EQ(result.err,
            "Error: decode_rampart at 0: cannot write /dev/full: No space left on device\n"
            "Problem: Check error log!\n");
  EXPECT_EQ(file("ok.bin"), plain_abbb);
  EXPECT_EQ(rom(), stream_abbb);
}

TEST_F(DecodeJob, OffsetPastTheEndReadsNothing) {
  write_file(folder / "rom.bin", stream_abbb);
  const tool_run result = run("decode_rampart 100 out.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "Error: decode_rampart at 100: the token at 100 runs past the end of the image at 100; out.bin holds the 0 "
            "bytes decoded before it\nProblem: Check error log!\n");
  EXPECT_EQ(rom(), stream_abbb);
}

TEST_F(EncodeJob, TheLimitIsTheFirstByteLeftAlone) {
  const std::vector<std::uint8_t> image = filler(0x40);
  write_file(folder / "plain.bin", plain_abbb);

  write_file(folder / "rom.bin", image);
  const tool_run fits = run("encode_rampart 20 25 plain.bin");
  EXPECT_EQ(fits.exit_status, 0);
  EXPECT_EQ(fits.out, "plain.bin: 20 ==> 25 || 25\n");
  EXPECT_EQ(fits.err, "");
  EXPECT_EQ(rom(), with(image, 0x20, stream_abbb));
  EXPECT_FALSE(fs::exists(folder / "plain.bin.enc"));

  for (const char* limit : {"24", "-1", "80000000", "ffffffff"}) {
    SCOPED_TRACE(limit);
    write_file(folder / "rom.bin", image);
    const tool_run over = run(std::string("encode_rampart 20 ") + limit + " plain.bin");
    EXPECT_EQ(over.exit_status, 1);
    const std::string shown_limit = std::string(limit) == "-1" ? "ffffffff" : limit;
    EXPECT_EQ(over.out, "plain.bin: 20 ==> 25 || " + shown_limit + "  [Overflow! Manually insert data and remap ptr]\n");
    EXPECT_EQ(over.err, "Problem: Check error log!\n");
    EXPECT_EQ(rom(), image);
    EXPECT_EQ(file("plain.bin.enc"), stream_abbb);
  }
}

TEST_F(EncodeJob, ABlockRunningPastTheHighestOffsetNeverFits) {
  // 7ffffffe + 5 passes 7fffffff: in 32 bits the end would wrap negative and "fit".
  write_file(folder / "rom.bin", filler(0x10));
  write_file(folder / "plain.bin", plain_abbb);
  const tool_run result = run("encode_rampart 7ffffffe 7fffffff plain.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "plain.bin: 7ffffffe ==> 80000003 || 7fffffff  [Overflow! Manually insert data and remap ptr]\n");
  EXPECT_EQ(result.err, "Problem: Check error log!\n");
  EXPECT_EQ(rom(), filler(0x10));
  EXPECT_EQ(file("plain.bin.enc"), stream_abbb);
}

TEST_F(EncodeJob, OverflowsWarnOnceAndTheLastSideFileStands) {
  // 127 bytes 05 are 7f 05 ff in rampart and 7e 05 81 05 ff in gyruss.
  write_file(folder / "rom.bin", filler(0x10));
  write_file(folder / "plain.bin", std::vector<std::uint8_t>(127, 5));
  const tool_run result = run("encode_rampart 0 1 plain.bin encode_gyruss 0 1 plain.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out,
            "plain.bin: 0 ==> 3 || 1  [Overflow! Manually insert data and remap ptr]\n"
            "plain.bin: 0 ==> 5 || 1  [Overflow! Manually insert data and remap ptr]\n");
  EXPECT_EQ(result.err, "Problem: Check error log!\n");
  EXPECT_EQ(to_hex(file("plain.bin.enc")), "7e 05 81 05 ff");
  EXPECT_EQ(rom(), filler(0x10));
}

TEST_F(EncodeJob, LaterJobsSeeWhatEarlierOnesWrote) {
  write_file(folder / "rom.bin", filler(0x10));
  write_file(folder / "plain.bin", plain_abbb);
  write_file(folder / "empty.bin", {});
  const tool_run result = run(
      "encode_rampart 4 10 plain.bin decode_rampart 4 back.bin\n"
      "encode_gyruss 18 20 empty.bin\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "plain.bin: 4 ==> 9 || 10\n4 9\nempty.bin: 18 ==> 19 || 20\n");
  EXPECT_EQ(file("back.bin"), plain_abbb);
  // Past the end of the image: the gap reads as zero bytes.
  std::vector<std::uint8_t> expected = with(filler(0x10), 4, stream_abbb);
  expected.resize(0x18, 0);
  expected.push_back(0xff);
  EXPECT_EQ(rom(), expected);
}

TEST_F(EncodeJob, InputsThatCannotBeEncodedWriteNothing) {
  write_file(folder / "rom.bin", filler(0x10));
  write_file(folder / "big.bin", std::vector<std::uint8_t>(0x10001, 1));
  std::vector<std::uint8_t> noise(0x10000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  write_file(folder / "noise.bin", noise);
  const tool_run result = run("encode_rampart 0 100000 missing.bin encode_rampart 0 100000 big.bin "
                              "encode_gyruss 0 100000 noise.bin encode_rampart 0 100000 .");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error: encode_rampart at 0: cannot open missing.bin: No such file or directory; nothing written\n"
            "Error: encode_rampart at 0: big.bin is longer than 10000 bytes, the most one block holds; nothing "
            "written\n"
            "Error: encode_gyruss at 0: the stream for noise.bin would pass 10000 bytes, the most one block holds; "
            "nothing written\n"
            // Windows cannot open a folder as a file; Linux opens it and fails the read.
            + std::string(tool_under_wine() ? "Error: encode_rampart at 0: cannot open .: Permission denied; nothing written\n"
                                            : "Error: encode_rampart at 0: cannot read .: Is a directory; nothing written\n") +
            "Problem: Check error log!\n");
  EXPECT_EQ(rom(), filler(0x10));
  for (const char* side : {"missing.bin.enc", "big.bin.enc", "noise.bin.enc"}) EXPECT_FALSE(fs::exists(folder / side));
}

TEST_F(EncodeJob, LengthsAFormatCannotTakeWriteNothing) {
  write_file(folder / "rom.bin", filler(0x10));
  write_file(folder / "part.bin", std::vector<std::uint8_t>(0x3f3, 1));
  write_file(folder / "big.bin", std::vector<std::uint8_t>(0x8000, 1));
  const tool_run result = run("encode_sprite 0 100000 part.bin encode_oni2 8 100000 big.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error: encode_sprite at 0: part.bin is 3f3 bytes, not a multiple of 8; nothing written\n"
            "Error: encode_oni2 at 8: big.bin is 8000 bytes, more than the 7fff the oni2 format can count; nothing "
            "written\n"
            "Problem: Check error log!\n");
  EXPECT_EQ(rom(), filler(0x10));
  EXPECT_FALSE(fs::exists(folder / "part.bin.enc"));
  EXPECT_FALSE(fs::exists(folder / "big.bin.enc"));
}

TEST_F(EncodeJob, ExactlyOneBlockIsAccepted) {
  write_file(folder / "rom.bin", {});
  write_file(folder / "full.bin", std::vector<std::uint8_t>(0x10000, 9));
  const tool_run result = run("encode_rampart 0 100000 full.bin");
  EXPECT_EQ(result.exit_status, 0);
  // 516 runs of 127 and a last run of 4.
  EXPECT_EQ(result.out, "full.bin: 0 ==> 40b || 100000\n");
  EXPECT_EQ(rom().size(), 0x40bu);
}

TEST_F(EncodeJob, SideFileThatCannotBeWritten) {
  write_file(folder / "rom.bin", filler(0x10));
  write_file(folder / "a.bin", plain_abbb);
  fs::create_directory(folder / "a.bin.enc");
  std::string script = "encode_rampart 0 1 a.bin";
  std::string out = "a.bin: 0 ==> 5 || 1  [Overflow! Manually insert data and remap ptr]\n";
  // Windows will not open a folder as a file at all.
  std::string err = std::string("Error: encode_rampart at 0: cannot write the side file a.bin.enc: ") +
                    (tool_under_wine() ? "Permission denied" : "Is a directory") + "\n";
  const tool_run result = run(script);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, err + "Problem: Check error log!\n");
  EXPECT_EQ(rom(), filler(0x10));
}

}  // namespace
}  // namespace cartpack::test
