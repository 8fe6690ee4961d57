// The script reader end to end where a case needs code: a name of the longest length,
// which no case file can hold under its .hex name. The plain cases are folders in cases/.
#include <gtest/gtest.h>

#include "cli/run_tool.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// An image with a rampart stream at 0 (41 41 41 42) and at 10 (an empty block).
const std::vector<std::uint8_t> image = from_hex("03 41 81 42 ff 00 00 00 00 00 00 00 00 00 00 00 ff");

TEST(Script, NamesOfExactly259CharactersWork) {
  // A path of 259 characters: a folder and the longest file name the system takes.
  const std::string name = "sub/" + std::string(255, 'n');
  const fs::path folder = make_scratch_folder();
  fs::create_directory(folder / "sub");
  write_file(folder / "rom.bin", image);
  write_text(folder / "script.txt", "decode_rampart 0 " + name);
  const tool_run run = run_tool(folder, {"rom.bin", "script.txt"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(to_hex(read_file(folder / name)), "41 41 41 42");
}

}  // namespace
}  // namespace cartpack::test
