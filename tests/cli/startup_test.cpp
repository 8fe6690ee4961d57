// Start-up where a case needs code: a read-only image, and the usage and version texts,
// checked for what they must say rather than word for word. The notices for missing and
// misplaced arguments are folders in cases/ (startup_*).
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli/run_tool.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_NE(run.out.find("  scan_gba_lz77, scan_gba_rl "), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  const tool_run version = run_tool(folder, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out.rfind("cartpack ", 0), 0u);
}

}  // namespace
}  // namespace cartpack::test
