// A dry run is the real run without its writes, and a patch run is the real run with the
// image left alone: generated scripts run all three ways must agree on every report
// line, error line and exit status, and on every file the real run leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "cartpack/format_table.h"
#include "cli/run_tool.h"
#include "codecs/codec_words.h"
#include "finish/patch_appliers.h"
#include "support/corpus.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

using folder_files = std::map<std::string, std::vector<std::uint8_t>>;

// Every regular file under folder, by its path inside it (links are not followed).
folder_files files_in(const fs::path& folder) {
  folder_files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), folder).generic_string()] = read_file(entry.path());
  }
  return files;
}

std::vector<std::uint8_t> encoded(std::string_view format, std::span<const std::uint8_t> plain) {
  return encoded_as(format, plain);
}

// The image, the plain files and the folders each script starts from.
struct fixture {
  std::vector<std::uint8_t> image;
  std::map<std::string, std::vector<std::uint8_t>> plain;

  fixture() : image(make_corpus(corpus_kind::random, 0x2000, 1)) {
    plain["p0.bin"] = make_corpus(corpus_kind::text, 0x180, 2);
    plain["p1.bin"] = make_corpus(corpus_kind::tilemap, 0x300, 3);
    plain["p2.bin"] = make_corpus(corpus_kind::two_letter, 0x200, 4);
    plain["p3.bin"] = make_corpus(corpus_kind::zeros, 0x40, 5);
    plain["big.bin"] = make_corpus(corpus_kind::zeros, 0x10001, 6);
    const std::pair<std::size_t, std::pair<const char*, const char*>> blocks[] = {
        {0x100, {"rampart", "p0.bin"}}, {0x400, {"default", "p1.bin"}}, {0x800, {"gb", "p2.bin"}},
        {0x1000, {"lz3", "p1.bin"}}};
    for (const auto& [offset, block] : blocks) {
      const std::vector<std::uint8_t> stream = encoded(block.first, plain[block.second]);
      std::copy(stream.begin(), stream.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    }
  }

  void lay_out(const fs::path& folder, const std::string& script) const {
    write_file(folder / "rom.bin", image);
    for (const auto& [name, bytes] : plain) write_file(folder / name, bytes);
    write_text(folder / "script.txt", script);
    fs::create_directory(folder / "sub");
    fs::create_directory(folder / "dir.bin");
    fs::create_directory(folder / "ro");
    fs::create_symlink("p3.bin", folder / "link.bin");
    // A read-only folder and a link to nothing are POSIX's; the Windows build under wine
    // sees neither as Windows would have them.
    if (tool_under_wine()) return;
    fs::permissions(folder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink("ghost_target.bin", folder / "ghost.bin");  // dangling until written through
  }
};

const char* const output_names[] = {"a.bin",     "b.bin",         "sub/c.bin", "missing/d.bin", "ro/e.bin",
                                    "dir.bin",   "p0.bin",        "rom.bin",   "./rom.bin",     "script.txt",
                                    "sub/../a.bin", "link.bin",   "ghost.bin", "a.bin.enc"};
const char* const input_names[] = {"p0.bin",    "p1.bin",   "p2.bin",      "p3.bin",     "big.bin",
                                   "a.bin",     "b.bin",    "sub/c.bin",   "rom.bin",    "missing.bin",
                                   "a.bin.enc", "p1.bin.enc", "dir.bin",   "link.bin",   "ghost_target.bin",
                                   "sub/../p2.bin"};
std::string command(command_verb verb, const codec_format& format) {
  return std::string(make_command_word(verb, format).view());
}

// A script of decodes and encodes over the fixture: blocks that decode and blocks that
// do not, encodes that fit, overflow or run past the end, names reused across commands.
std::string generated_script(seeded_random& random, bool far_blocks) {
  const std::uint32_t decode_offsets[] = {0x100, 0x400, 0x800, 0x1000, 0x1ff0, 0x2000, 0x2400, 0x3000};
  std::vector<std::uint32_t> encode_offsets = {0x100, 0x400, 0x800, 0x1f00, 0x2000, 0x2400};
  if (far_blocks) encode_offsets.push_back(0x1100000);
  const std::uint32_t room[] = {0, 0x10, 0x80, 0x400, 0x2000};
  const auto pick = [&](const auto& list) { return list[random.below(static_cast<std::uint32_t>(std::size(list)))]; };
  std::string script;
  const std::uint32_t commands = 3 + random.below(10);
  for (std::uint32_t i = 0; i < commands; ++i) {
    const codec_format& format = pick(codec_formats());
    const std::uint32_t kind = random.below(10);
    if (kind < 4) {
      script += command(command_verb::decode, format) + " " + hex_number(pick(decode_offsets)) + " " + pick(output_names) + "\n";
    } else if (kind < 9) {
      const std::uint32_t offset = encode_offsets[random.below(static_cast<std::uint32_t>(encode_offsets.size()))];
      script += command(command_verb::encode, format) + " " + hex_number(offset) + " " + hex_number(offset + pick(room)) + " " +
                pick(input_names) + "\n";
    } else {
      script += "scan_sprite\n";
    }
  }
  return script;
}

struct three_runs {
  tool_run real, dry, patched;
  fs::path real_folder, dry_folder, patch_folder;
};

three_runs run_three_ways(const fixture& start, const std::string& script, std::vector<std::string> options = {}) {
  three_runs runs{{}, {}, {}, make_scratch_folder(), make_scratch_folder(), make_scratch_folder()};
  for (const fs::path& folder : {runs.real_folder, runs.dry_folder, runs.patch_folder}) start.lay_out(folder, script);
  const auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), options.begin(), options.end());
    extra.insert(extra.end(), {"rom.bin", "script.txt"});
    return extra;
  };
  runs.real = run_tool(runs.real_folder, with({}));
  runs.dry = run_tool(runs.dry_folder, with({"--dry-run"}));
  runs.patched = run_tool(runs.patch_folder, with({"--patch", "out.bps"}));
  return runs;
}

// The patch run's standard error is the real run's and one line about the patch.
std::string without_patch_line(const std::string& err) {
  std::string kept;
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at + 1);
    if (line.rfind("Patch: out.bps", 0) != 0 && line.rfind("Error: --patch", 0) != 0) kept += line;
    at = end == std::string::npos ? err.size() : end + 1;
  }
  return kept;
}

void expect_same_as_real(const fixture& start, const std::string& script, const three_runs& runs) {
  const folder_files before = [&] {
    const fs::path folder = make_scratch_folder();
    start.lay_out(folder, script);
    return files_in(folder);
  }();

  // The dry run: every line and the status, and not a byte written.
  EXPECT_EQ(runs.dry.exit_status, runs.real.exit_status);
  EXPECT_EQ(runs.dry.out, runs.real.out);
  EXPECT_EQ(runs.dry.err, runs.real.err);
  EXPECT_EQ(files_in(runs.dry_folder), before);

  // The patch run: the same lines, decoded and side files, and a patch that makes the
  // real run's image of the untouched one.
  EXPECT_EQ(runs.patched.out, runs.real.out);
  const bool patch_made = fs::exists(runs.patch_folder / "out.bps");
  if (patch_made || runs.real.exit_status != 0) {
    EXPECT_EQ(without_patch_line(runs.patched.err), runs.real.err);
  }
  folder_files patched = files_in(runs.patch_folder);
  folder_files real = files_in(runs.real_folder);
  EXPECT_EQ(patched["rom.bin"], start.image);
  const std::vector<std::uint8_t> real_image = real["rom.bin"];
  real.erase("rom.bin");
  patched.erase("rom.bin");
  if (patched.count("out.bps") == 0) {
    // Only a run that wrote past what a patch is made from has none; it says so.
    EXPECT_NE(runs.patched.err.find("Error: --patch out.bps: the run writes past"), std::string::npos)
        << runs.patched.err;
    EXPECT_EQ(runs.patched.exit_status, 1);
    EXPECT_GT(real_image.size(), 0x1010000u);
    if (runs.real.exit_status == 0) {
      EXPECT_EQ(without_patch_line(runs.patched.err), "Problem: Check error log!\n");
    }
  } else {
    EXPECT_EQ(runs.patched.exit_status, runs.real.exit_status);
    const applied_patch applied = apply_bps(start.image, patched["out.bps"]);
    EXPECT_EQ(applied.error, "");
    EXPECT_TRUE(applied.target == real_image) << "the patched image differs from the real run's";
    patched.erase("out.bps");
  }
  EXPECT_EQ(patched, real);
}

TEST(DryRunAndPatch, GeneratedScriptsGiveTheRealRunsLinesAndFiles) {
  const fixture start;
  seeded_random random{17};
  for (int i = 0; i < 120; ++i) {
    const std::string script = generated_script(random, i % 30 == 29);
    SCOPED_TRACE("script " + std::to_string(i) + ":\n" + script);
    expect_same_as_real(start, script, run_three_ways(start, script, i % 4 == 3 ? std::vector<std::string>{"--optimal"}
                                                                               : std::vector<std::string>{}));
    if (HasFailure()) break;
  }
}

// The cases the generator may miss, each once.
TEST(DryRunAndPatch, TheRealRunsOwnMistakes) {
  const fixture start;
  const char* const scripts[] = {
      // A decode into a missing folder, a read-only folder and a folder.
      "decode_rampart 100 missing/a.bin decode_rampart 100 ro/a.bin decode_rampart 100 dir.bin",
      // An old short file is replaced by the decode before the encode reads it.
      "decode_default 400 p3.bin encode 1000 1400 p3.bin",
      // The image as the input, read as the encode before it left it.
      "encode_rampart 0 100 p0.bin encode_rampart 1000 2000 rom.bin",
      // A side file read back, and one in a read-only folder.
      "encode_gb 0 1 p2.bin encode_gb 0 1000 p2.bin.enc",
      // Blocks far past the end, and one that would grow the image past 32 MiB.
      ("encode_rampart 1f00000 2000000 p3.bin decode_rampart 1f00000 far.bin encode_rampart 1eff00 1f00010 far.bin "
       "encode_rampart 1ffffff 3000000 p3.bin"),
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    expect_same_as_real(start, script, run_three_ways(start, script));
  }
}

TEST(DryRunAndPatch, TheChecksumIsTheRealRunsToo) {
  fixture start;
  // A LoROM image of four banks: a printable title, map mode 20, a reset vector at 8000.
  start.image = make_corpus(corpus_kind::text, 0x20000, 7);
  std::fill_n(start.image.begin() + 0x7fc0, 21, std::uint8_t{'T'});
  start.image[0x7fd5] = 0x20;
  start.image[0x7ffc] = 0x00;
  start.image[0x7ffd] = 0x80;
  const char* const scripts[] = {
      "encode_rampart 100 400 p0.bin",
      "decode_rampart 100 a.bin",                     // changes nothing: no checksum written
      "encode_rampart 20000 30000 p3.bin",            // grows the image past whole banks
      "encode_rampart 100 400 p0.bin encode_rampart 7fc0 8000 p3.bin",  // overwrites the header
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    expect_same_as_real(start, script, run_three_ways(start, script, {"--fix-checksum"}));
  }
}

TEST(DryRunAndPatch, AnImageLargerThanTheWorkingCopyRunsDryFromTheFile) {
  const fs::path real_folder = make_scratch_folder();
  const fs::path dry_folder = make_scratch_folder();
  const std::string script =
      "encode_rampart 1000 2000 p.bin decode_rampart 1000 a.bin encode_rampart 20ffff0 2100000 a.bin "
      "decode_rampart 20ffff0 b.bin encode_rampart 2200000 2300000 b.bin scan_sprite";
  for (const fs::path& folder : {real_folder, dry_folder}) {
    write_file(folder / "rom.bin", {});
    fs::resize_file(folder / "rom.bin", 0x2100000);  // 33 MiB of zeros
    write_text(folder / "p.bin", "AAAAAAAB");
    write_text(folder / "script.txt", script);
  }
  const tool_run real = run_tool(real_folder, {"rom.bin", "script.txt"});
  const tool_run dry = run_tool(dry_folder, {"--dry-run", "rom.bin", "script.txt"});
  EXPECT_EQ(real.exit_status, 0) << real.err;
  EXPECT_EQ(dry.exit_status, real.exit_status);
  EXPECT_EQ(dry.out, real.out);
  EXPECT_EQ(dry.err, real.err);
  EXPECT_EQ(fs::file_size(dry_folder / "rom.bin"), 0x2100000u);
  EXPECT_FALSE(fs::exists(dry_folder / "a.bin"));
  EXPECT_FALSE(fs::exists(dry_folder / "b.bin"));
}

TEST(DryRunAndPatch, ADryRunPastItsBoundSaysItCannotTellAndStops) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.bin", from_hex("03 41 81 42 ff"));
  std::string script;
  for (int i = 0; i <= 4096; ++i) script += "decode_rampart 0 out" + std::to_string(i) + ".bin\n";
  script += "decode_rampart 0 never.bin\n";
  write_text(folder / "script.txt", script);
  const tool_run dry = run_tool(folder, {"--dry-run", "rom.bin", "script.txt"});
  EXPECT_EQ(dry.exit_status, 1);
  std::string lines;
  for (int i = 0; i <= 4096; ++i) lines += "0 5\n";
  EXPECT_EQ(dry.out, lines);
  EXPECT_EQ(dry.err,
            "Error: decode_rampart at 0: a dry run holds at most 1000 files and 1000000 bytes it would have written; "
            "past that the run cannot tell what the real run does, so it stops here\n"
            "Error: the run stopped after \"decode_rampart 0 out4096.bin\"; the commands after it did not run\n"
            "Problem: Check error log!\n");
  EXPECT_FALSE(fs::exists(folder / "out0.bin"));
}

TEST(DryRunAndPatch, TheDemoScriptRunsDryAsItRunsForReal) {
  const fs::path real_folder = make_scratch_folder();
  const fs::path dry_folder = make_scratch_folder();
  for (const fs::path& folder : {real_folder, dry_folder}) {
    fs::copy_file(fs::path(CARTPACK_SOURCE_DIR) / "examples/demo.rom", folder / "demo.rom");
    fs::copy_file(fs::path(CARTPACK_SOURCE_DIR) / "examples/demo.txt", folder / "demo.txt");
  }
  const tool_run real = run_tool(real_folder, {"demo.rom", "demo.txt"});
  const tool_run dry = run_tool(dry_folder, {"demo.rom", "demo.txt", "--dry-run"});
  EXPECT_EQ(dry.exit_status, real.exit_status);
  EXPECT_EQ(dry.out, real.out);
  EXPECT_EQ(dry.err, real.err);
  EXPECT_EQ(dry.err.find("cannot open"), std::string::npos) << dry.err;
  EXPECT_EQ(files_in(dry_folder).size(), 2u);
}

TEST(DryRunAndPatch, ADryRunOfThePatchSaysWhatTheRealOneWouldMeet) {
  const fs::path folder = make_scratch_folder();
  const fixture start;
  start.lay_out(folder, "encode_rampart 100 400 p0.bin");
  const tool_run missing = run_tool(folder, {"--dry-run", "--patch", "missing/x.bps", "rom.bin", "script.txt"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err,
            "Error: --patch: cannot write missing/x.bps: No such file or directory; nothing written\n"
            "Problem: Check error log!\n");
  const tool_run good = run_tool(folder, {"--dry-run", "--patch", "sub/x.bps", "rom.bin", "script.txt"});
  EXPECT_EQ(good.exit_status, 0);
  EXPECT_EQ(good.err.rfind("Patch: sub/x.bps would hold ", 0), 0u) << good.err;
  EXPECT_FALSE(fs::exists(folder / "sub/x.bps"));
  EXPECT_EQ(read_file(folder / "rom.bin"), start.image);
}

}  // namespace
}  // namespace cartpack::test
