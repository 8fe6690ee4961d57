// Names outside ASCII, as a Japanese user gives them: the image and the script on the
// command line, a folder, decode outputs, encode inputs, side files and patches in the
// script and the options, each shown in report and error lines as typed. The same cases
// hold on Linux, where a name is its bytes, and on Windows, where the tool takes the
// command line and opens every file in UTF-16.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/run_tool.h"
#include "finish/patch_appliers.h"
#include "support/corpus.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

const std::string overflow = "  [Overflow! Manually insert data and remap ptr]";

std::vector<std::uint8_t> encoded_rampart(const std::vector<std::uint8_t>& plain) {
  return encoded_with(encode_rampart, plain);
}

// A folder and a name in katakana, a script in kanji, and a block at 100 to decode.
struct unicode_fixture : ::testing::Test {
  fs::path folder = make_scratch_folder();
  const std::string image_name = "ロム/ゲーム.sfc";
  const std::vector<std::uint8_t> title = make_corpus(corpus_kind::tilemap, 0x300, 17);
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(0x1000, 0);

  void SetUp() override {
    const std::vector<std::uint8_t> title_stream = encoded_rampart(title);
    std::copy(title_stream.begin(), title_stream.end(), image.begin() + 0x100);
    fs::create_directories(folder / "ロム");
    write_file(folder / image_name, image);
  }
  tool_run run(std::vector<std::string> arguments, std::string_view script) {
    write_text(folder / "台本.txt", script);
    arguments.insert(arguments.end(), {image_name, "台本.txt"});
    return run_tool(folder, arguments);
  }
};

using UnicodeNames = unicode_fixture;

TEST_F(UnicodeNames, EveryKindOfFileMayHaveOne) {
  const std::vector<std::uint8_t> font = make_corpus(corpus_kind::tiles, 0x200, 18);
  const std::vector<std::uint8_t> noise = make_corpus(corpus_kind::random, 0x400, 19);
  write_file(folder / "フォント.bin", font);
  write_file(folder / "雑音.bin", noise);
  const std::string script =
      "decode_rampart 100 タイトル.bin\n"
      "encode_rampart 800 c00 フォント.bin\n"
      "encode_rampart c00 c10 雑音.bin\n";
  const std::vector<std::uint8_t> font_stream = encoded_rampart(font);
  const std::vector<std::uint8_t> noise_stream = encoded_rampart(noise);
  const std::string report = "100 " + hex_number(0x100 + encoded_rampart(title).size()) + "\n" +  //
                             "フォント.bin: 800 ==> " + hex_number(0x800 + font_stream.size()) + " || c00\n" +
                             "雑音.bin: c00 ==> " + hex_number(0xc00 + noise_stream.size()) + " || c10" + overflow +
                             "\n";
  std::vector<std::uint8_t> changed = image;
  std::copy(font_stream.begin(), font_stream.end(), changed.begin() + 0x800);

  // The patch first, while the image is as it was: the patch holds the change, the image
  // keeps every byte.
  const tool_run patched = run({"--patch", "パッチ.bps"}, script);
  EXPECT_EQ(patched.out, report);
  const std::vector<std::uint8_t> patch = read_file(folder / "パッチ.bps");
  EXPECT_EQ(patched.err,
            "Patch: パッチ.bps written, " + hex_number(patch.size()) + " bytes\nProblem: Check error log!\n");
  EXPECT_EQ(patched.exit_status, 1);
  EXPECT_EQ(read_file(folder / image_name), image);
  const applied_patch applied = apply_bps(image, patch);
  EXPECT_EQ(applied.error, "");
  EXPECT_EQ(applied.target, changed);

  // Then in place.
  fs::remove(folder / "タイトル.bin");
  fs::remove(folder / "雑音.bin.enc");
  const tool_run in_place = run({}, script);
  EXPECT_EQ(in_place.out, report);
  EXPECT_EQ(in_place.err, "Problem: Check error log!\n");
  EXPECT_EQ(in_place.exit_status, 1);
  EXPECT_EQ(read_file(folder / image_name), changed);
  EXPECT_EQ(read_file(folder / "タイトル.bin"), title);
  EXPECT_EQ(read_file(folder / "雑音.bin.enc"), noise_stream);
}

TEST_F(UnicodeNames, ErrorLinesShowTheNameAsTyped) {
  write_file(folder / "雑音.bin", make_corpus(corpus_kind::random, 0x400, 20));
  // The side file of 雑音.bin and the patch would both land on the image: only a name
  // that leads to its file can tell.
  fs::create_hard_link(folder / image_name, folder / "雑音.bin.enc");
  fs::create_hard_link(folder / image_name, folder / "ゲーム.bps");
  const std::string no_file = std::strerror(ENOENT);
  const std::string problem = "Problem: Check error log!\n";
  struct error_case {
    std::vector<std::string> arguments;
    std::string script;
    int exit_status;
    std::string err;
  };
  const error_case cases[] = {
      {{"無い.sfc", "台本.txt"}, "", 2, "Notice: Rom not found\n  無い.sfc: " + no_file + "\n"},
      {{image_name, "無い.txt"}, "", 2, "Notice: Script not found\n  無い.txt: " + no_file + "\n"},
      {{image_name, "台本.txt"},
       "encode_rampart 800 c00 無い.bin",
       1,
       "Error: encode_rampart at 800: cannot open 無い.bin: " + no_file + "; nothing written\n" + problem},
      {{image_name, "台本.txt"},
       "decode_rampart 100 無い/タイトル.bin",
       1,
       "Error: decode_rampart at 100: cannot create 無い/タイトル.bin: " + no_file + "; nothing decoded\n" + problem},
      {{image_name, "台本.txt"},
       "encode_rampart c00 c10 雑音.bin",
       1,
       "Error: encode_rampart at c00: the side file 雑音.bin.enc is the same file as the image " + image_name +
           "; nothing written\n" + problem},
      {{"--patch", "ゲーム.bps", image_name, "台本.txt"},
       "",
       1,
       "Error: --patch ゲーム.bps is the same file as the image " + image_name + "; nothing written\n" + problem},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.err);
    write_text(folder / "台本.txt", c.script);
    const tool_run result = run_tool(folder, c.arguments);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(read_file(folder / image_name), image);
  }
  EXPECT_FALSE(fs::exists(folder / "無い"));
}

// A script saved in Shift_JIS, as an older Japanese editor does: its names are not UTF-8.
// Linux takes a name as its bytes; Windows cannot turn them into UTF-16 and says so
// rather than opening some other name.
TEST_F(UnicodeNames, AScriptNameThatIsNotUtf8) {
  const std::string shift_jis_name = "\x83\x5e\x83\x43\x83\x67\x83\x8b.bin";  // タイトル.bin
  const std::string shown = "\\x83^\\x83C\\x83g\\x83\\x8b.bin";
  const tool_run result = run({}, "decode_rampart 100 " + shift_jis_name + "\n");
  if (tool_under_wine()) {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: decode_rampart at 100: cannot create " + shown + ": " + std::strerror(EILSEQ) +
                              "; nothing decoded\nProblem: Check error log!\n");
    EXPECT_EQ(result.exit_status, 1);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ロム", "台本.txt"}));
  } else {
    EXPECT_EQ(result.out, "100 " + hex_number(0x100 + encoded_rampart(title).size()) + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(read_file(folder / shift_jis_name), title);
  }
  EXPECT_EQ(read_file(folder / image_name), image);
}

}  // namespace
}  // namespace cartpack::test
