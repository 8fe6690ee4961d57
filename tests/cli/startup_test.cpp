// Start-up: the argument checks, their notices in order, and the exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/run_tool.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

TEST(Startup, NoticesInTheirOrder) {
  const fs::path folder = make_scratch_folder();
  write_text(folder / "rom.bin", "ROM");
  write_text(folder / "script.txt", "");

  struct start_case {
    std::vector<std::string> arguments;
    int exit_status;
    const char* err_starts_with;
  };
  const start_case cases[] = {
      {{}, 2, "Notice: Enter rom file\n  cartpack --help lists the usage\n"},
      {{"missing.rom"}, 2, "Notice: Rom not found\n  missing.rom: No such file or directory\n"},
      {{"missing.rom", "script.txt"}, 2, "Notice: Rom not found\n"},
      // Windows refuses to open a folder as a file with "Permission denied".
      {{"."},
       2,
       tool_under_wine() ? "Notice: Rom not found\n  .: Permission denied\n"
                         : "Notice: Rom not found\n  .: Is a directory\n"},
      {{"rom.bin"}, 2, "Notice: Enter Script file\n"},
      {{"rom.bin", "missing.txt"}, 2, "Notice: Script not found\n  missing.txt: No such file or directory\n"},
      {{"rom.bin", "script.txt"}, 0, ""},
      // A word the tool cannot place stops the run before anything is opened.
      {{"rom.bin", "script.txt", "b.txt"},
       2,
       "Error: only an image and a script are taken; these words have no place: b.txt; nothing ran\n"},
  };
  for (const start_case& c : cases) {
    std::string joined;
    for (const auto& argument : c.arguments) joined += argument + " ";
    SCOPED_TRACE("cartpack " + joined);
    const tool_run run = run_tool(folder, c.arguments);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, std::string_view(c.err_starts_with).size()), c.err_starts_with) << run.err;
    if (*c.err_starts_with == '\0') {
      EXPECT_EQ(run.err, "");
    }
  }
  EXPECT_EQ(read_file(folder / "rom.bin"), (std::vector<std::uint8_t>{'R', 'O', 'M'}));
}

TEST(Startup, ReadOnlyImage) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens read-only files for writing anyway";
  const fs::path folder = make_scratch_folder();
  write_text(folder / "rom.bin", "ROM");
  write_text(folder / "script.txt", "");
  fs::permissions(folder / "rom.bin", fs::perms::owner_read);
  const tool_run run = run_tool(folder, {"rom.bin", "script.txt"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "Notice: Rom not found\n  rom.bin: Permission denied\n");
}

TEST(Startup, HelpAndVersion) {
  const fs::path folder = make_scratch_folder();
  for (const char* flag : {"--help", "-h"}) {
    const tool_run run = run_tool(folder, {flag});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.out.find("usage: cartpack [OPTIONS] ROM_IMAGE SCRIPT"), std::string::npos);
    EXPECT_NE(run.out.find("  --dry-run "), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  const tool_run version = run_tool(folder, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out.rfind("cartpack ", 0), 0u);
  // A ROM image that happens to be called --help is reached through its path.
  write_text(folder / "--help", "X");
  write_text(folder / "s.txt", "");
  EXPECT_EQ(run_tool(folder, {"./--help", "s.txt"}).exit_status, 0);
}

}  // namespace
}  // namespace cartpack::test
