// decode_nametable and encode_nametable from a script: a block written and read back,
// a length the format cannot take, and a stream cut by the end of the image.
#include <gtest/gtest.h>

#include "cli/run_tool.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

TEST(NametableJobs, EncodeThenDecode) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.bin", std::vector<std::uint8_t>(0x100, 0xaa));
  // One group of a single word, then sixteen different words: 5 + 33 + 1 bytes.
  const std::vector<std::uint8_t> plain =
      concat({repeat(from_hex("01 20"), 16), from_hex("00 01 01 01 02 01 03 01 04 01 05 01 06 01 07 01 08 01 09 01 "
                                                      "0a 01 0b 01 0c 01 0d 01 0e 01 0f 01")});
  write_file(folder / "nt.bin", plain);
  write_text(folder / "s.txt", "encode_nametable 10 37 nt.bin decode_nametable 10 back.bin\n");

  const tool_run run = run_tool(folder, {"rom.bin", "s.txt"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "nt.bin: 10 ==> 37 || 37\n10 37\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(folder / "back.bin"), plain);
  const std::vector<std::uint8_t> rom = read_file(folder / "rom.bin");
  EXPECT_EQ(to_hex(std::span(rom).subspan(0x10, 6)), "01 ff ff 01 20 00");
  EXPECT_EQ(rom[0x36], 0xff);
  EXPECT_EQ(rom[0x37], 0xaa);
}

// A plain file that is not whole groups of 32 bytes is refused before anything is written.
TEST(NametableJobs, PartGroupIsRefused) {
  const fs::path folder = make_scratch_folder();
  const std::vector<std::uint8_t> image(0x100, 0xaa);
  write_file(folder / "rom.bin", image);
  write_file(folder / "odd.bin", std::vector<std::uint8_t>(33, 0));
  write_text(folder / "s.txt", "encode_nametable 0 10 odd.bin");

  const tool_run run = run_tool(folder, {"rom.bin", "s.txt"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: encode_nametable at 0: odd.bin is 21 bytes, not a multiple of 20; nothing written\n"
            "Problem: Check error log!\n");
  EXPECT_EQ(read_file(folder / "rom.bin"), image);
  EXPECT_FALSE(fs::exists(folder / "odd.bin.enc"));
}

// A stream without its end marker before the end of the image: the whole records come
// out, an error says where it stopped, and the run goes on.
TEST(NametableJobs, StreamCutByTheEndOfTheImage) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.bin", concat({std::vector<std::uint8_t>(0x20, 0), from_hex("01 ff ff 01 20 00 01 02")}));
  write_text(folder / "s.txt", "decode_nametable 20 cut.bin decode_nametable 0 zeros.bin");

  const tool_run run = run_tool(folder, {"rom.bin", "s.txt"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "Error: decode_nametable at 20: the token at 25 runs past the end of the image at 28; cut.bin holds "
            "the 20 bytes decoded before it\n"
            "Problem: Check error log!\n");
  EXPECT_EQ(read_file(folder / "cut.bin"), repeat(from_hex("01 20"), 16));
  // The run goes on: a count of 0 is a raw record, and the ff after it ends the stream.
  EXPECT_EQ(run.out, "0 22\n");
  EXPECT_EQ(read_file(folder / "zeros.bin"), concat({std::vector<std::uint8_t>(31, 0), from_hex("01")}));
}

}  // namespace
}  // namespace cartpack::test
