// The options before the image: each changes only what it says, and the run without
// them stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "cli/run_tool.h"
#include "codecs/codec.h"
#include "support/corpus.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// A rampart block at 0 (41 41 41 42), room for a longer one up to 10, an empty block at 10.
const std::vector<std::uint8_t> image = from_hex("03 41 81 42 ff ee ee ee ee ee ee ee ee ee ee ee ff");

// What a folder holds after a run, name and bytes, the runner's files aside.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> contents(const fs::path& folder) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files.emplace_back(entry.path().filename().string(), read_file(entry.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

void prepare(const fs::path& folder, std::string_view script) {
  write_file(folder / "rom.bin", image);
  write_text(folder / "script.txt", script);
  write_text(folder / "long.bin", "ABCDEFGH");
  write_text(folder / "old.bin", "an old decoded file");
}

tool_run run_in_fresh_folder(const fs::path& folder, const std::vector<std::string>& options, std::string_view script) {
  prepare(folder, script);
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"rom.bin", "script.txt"});
  return run_tool(folder, arguments);
}

TEST(DryRun, ReportsWhatARealRunWouldAndWritesNothing) {
  // The decode after the encode sees the block the encode would have written.
  const std::string script =
      "encode_rampart 0 10 long.bin decode_rampart 0 old.bin decode_rampart 10 new.bin "
      "encode_rampart 10 11 long.bin decode_rampart 0 rom.bin";
  const fs::path real_folder = make_scratch_folder();
  const tool_run real = run_in_fresh_folder(real_folder, {}, script);
  const fs::path dry_folder = make_scratch_folder();
  prepare(dry_folder, script);
  const auto before = contents(dry_folder);
  const tool_run dry = run_in_fresh_folder(dry_folder, {"--dry-run"}, script);

  EXPECT_EQ(dry.exit_status, real.exit_status);
  EXPECT_EQ(dry.out, real.out);
  EXPECT_EQ(dry.err, real.err);
  EXPECT_EQ(dry.out,
            "long.bin: 0 ==> a || 10\n0 a\n10 11\n"
            "long.bin: 10 ==> 1a || 11  [Overflow! Manually insert data and remap ptr]\n");
  EXPECT_EQ(dry.err,
            "Error: decode_rampart at 0: rom.bin is the same file as the image rom.bin; nothing written\n"
            "Problem: Check error log!\n");
  EXPECT_EQ(contents(dry_folder), before);
  EXPECT_TRUE(fs::exists(real_folder / "long.bin.enc"));
}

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

TEST(Options, StandAnywhereBeforeTheEndOfOptions) {
  const std::string script = "encode_rampart 0 10 long.bin decode_rampart 0 a.bin";
  const std::string fits = "long.bin: 0 ==> a || 10\n0 a\n";
  struct line_case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string out;
    std::string err;
    bool image_written;  // the encode went into rom.bin
    std::vector<std::string> made;  // files the run made (beside the prepared ones)
  };
  const line_case cases[] = {
      {{"rom.bin", "script.txt"}, 0, fits, "", true, {"a.bin"}},
      // Options after the names are options still: nothing real happens in a dry run.
      {{"rom.bin", "script.txt", "--dry-run"}, 0, fits, "", false, {}},
      {{"rom.bin", "--patch", "p.bps", "script.txt"}, 0, fits, "Patch: p.bps written, 21 bytes\n", false,
       {"a.bin", "p.bps"}},
      {{"rom.bin", "script.txt", "--patch=p.ips"}, 0, fits, "Patch: p.ips written, 17 bytes\n", false,
       {"a.bin", "p.ips"}},
      {{"--optimal", "rom.bin", "--optimal", "script.txt"}, 0, fits, "", true, {"a.bin"}},
      {{"--patch", "p.bps", "--patch", "p.bps", "rom.bin", "script.txt"}, 0, fits,
       "Patch: p.bps written, 21 bytes\n", false, {"a.bin", "p.bps"}},
      // After --, a word that begins with - is a name.
      {{"--", "rom.bin", "script.txt"}, 0, fits, "", true, {"a.bin"}},
      {{"--", "--dry-run", "script.txt"}, 2, "", "Notice: Rom not found\n  --dry-run: No such file or directory\n",
       false, {}},
      // A line the tool cannot place runs nothing, opens nothing.
      {{"--bogus", "rom.bin", "script.txt"}, 2, "",
       "Error: unknown option --bogus (cartpack --help lists the options; -- ends them, for a name that begins "
       "with -); nothing ran\n",
       false, {}},
      {{"rom.bin", "script.txt", "-x"}, 2, "",
       "Error: unknown option -x (cartpack --help lists the options; -- ends them, for a name that begins "
       "with -); nothing ran\n",
       false, {}},
      {{"rom.bin", "script.txt", "--dry-run", "b.txt", "--", "-c"}, 2, "",
       "Error: only an image and a script are taken; these words have no place: b.txt -c; nothing ran\n", false, {}},
      {{"--patch", "a.ips", "--patch", "b.bps", "rom.bin", "script.txt"}, 2, "",
       "Error: --patch is given twice, as a.ips and as b.bps; only one patch is written, so nothing ran\n", false,
       {}},
      {{"rom.bin", "script.txt", "--patch"}, 2, "",
       "Error: --patch needs the name of the patch to write (OUT.ips or OUT.bps); nothing ran\n", false, {}},
  };
  for (const line_case& c : cases) {
    std::string joined;
    for (const auto& argument : c.arguments) joined += argument + " ";
    SCOPED_TRACE("cartpack " + joined);
    const fs::path folder = make_scratch_folder();
    prepare(folder, script);
    const auto before = contents(folder);
    const tool_run run = run_tool(folder, c.arguments);
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(read_file(folder / "rom.bin") != image, c.image_written);
    std::vector<std::string> made;
    for (const auto& file : contents(folder)) {
      const std::string& name = file.first;
      if (std::find_if(before.begin(), before.end(), [&](const auto& old) { return old.first == name; }) ==
          before.end()) {
        made.push_back(name);
      }
    }
    EXPECT_EQ(made, c.made);
  }
}

TEST(Options, AnImageNamedLikeAnOptionAndAScriptFromStandardInput) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "-odd.sfc", image);
  const tool_run run = run_tool(folder, {"--dry-run", "--", "-odd.sfc", "-"}, "decode_rampart 0 a.bin");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "0 5\n");
  EXPECT_EQ(run.err, "");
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
