// The options before the image where a case needs code: a read-only image, streams
// compared with what the encoders make, the usage text. The plain cases are folders in
// cases/ (options_*).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "cartpack/codec.h"
#include "cli/run_tool.h"
#include "support/corpus.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// A rampart block at 0 (41 41 41 42), room for a longer one up to 10, an empty block at 10.
const std::vector<std::uint8_t> image = from_hex("03 41 81 42 ff ee ee ee ee ee ee ee ee ee ee ee ff");

TEST(DryRun, AnImageItCannotWriteIsTheRealRunsNoticeAndAPatchRunTakesIt) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens read-only files for writing anyway";
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.bin", image);
  write_text(folder / "script.txt", "decode_rampart 0 a.bin");
  fs::permissions(folder / "rom.bin", fs::perms::owner_read);
  // The run it stands for opens the image to write it, and could not.
  const tool_run dry = run_tool(folder, {"--dry-run", "rom.bin", "script.txt"});
  EXPECT_EQ(dry.exit_status, 2);
  EXPECT_EQ(dry.out, "");
  EXPECT_EQ(dry.err, "Notice: Rom not found\n  rom.bin: Permission denied\n");
  // A patch run only reads it.
  const tool_run patch = run_tool(folder, {"--dry-run", "--patch", "p.bps", "rom.bin", "script.txt"});
  EXPECT_EQ(patch.exit_status, 0);
  EXPECT_EQ(patch.out, "0 5\n");
  EXPECT_FALSE(fs::exists(folder / "a.bin"));
  EXPECT_FALSE(fs::exists(folder / "p.bps"));
}

TEST(Optimal, ABlockThatOverflowsFitsWithTheShortestStream) {
  const std::vector<std::uint8_t> plain = make_corpus(corpus_kind::two_letter, 0x800, 11);
  const std::vector<std::uint8_t> greedy = encoded_with(encode_gb, plain);
  const std::vector<std::uint8_t> shortest = encoded_with(encode_gb_optimal, plain);
  ASSERT_LT(shortest.size(), greedy.size());
  const std::vector<std::uint8_t> rom(0x1000, 0xee);
  const std::string limit = hex_number(0x100 + shortest.size());
  const std::string script = "encode_gb 100 " + limit + " plain.bin decode_gb 100 back.bin";
  const fs::path folder = make_scratch_folder();
  write_file(folder / "plain.bin", plain);

  struct optimal_case {
    std::vector<std::string> options;
    std::string encode_line;
    std::vector<std::uint8_t> image;
  };
  std::vector<std::uint8_t> with_shortest = rom;
  std::copy(shortest.begin(), shortest.end(), with_shortest.begin() + 0x100);
  const std::string fits = "plain.bin: 100 ==> " + limit + " || " + limit + "\n";
  const optimal_case cases[] = {
      // The original compressor's stream is one or more bytes too long.
      {{}, "plain.bin: 100 ==> " + hex_number(0x100 + greedy.size()) + " || " + limit +
               "  [Overflow! Manually insert data and remap ptr]\n",
       rom},
      {{"--optimal"}, fits, with_shortest},
      // Would it fit? The answer, with nothing touched; the decode after it reads the block.
      {{"--dry-run", "--optimal"}, fits, rom},
  };
  for (const optimal_case& c : cases) {
    std::string joined;
    for (const auto& option : c.options) joined += option + " ";
    SCOPED_TRACE(joined);
    write_file(folder / "rom.bin", rom);
    write_text(folder / "script.txt", script);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"rom.bin", "script.txt"});
    const tool_run result = run_tool(folder, arguments);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), c.encode_line);
    EXPECT_EQ(read_file(folder / "rom.bin"), c.image);
    if (c.image != rom || c.options.size() == 2) {
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.out, fits + "100 " + limit + "\n");
    }
  }
  EXPECT_EQ(read_file(folder / "back.bin"), plain);  // the --optimal run's decode
}

TEST(Options, HelpStandsAnywhereAndNamesThePatchAsItIsGiven) {
  const fs::path folder = make_scratch_folder();
  const tool_run run = run_tool(folder, {"rom.bin", "script.txt", "--help"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("--patch OUT.ips|OUT.bps"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("anywhere before --"), std::string::npos) << run.out;
  EXPECT_EQ(run_tool(folder, {}).err, "Notice: Enter rom file\n  cartpack --help lists the usage\n");
}

}  // namespace
}  // namespace cartpack::test
