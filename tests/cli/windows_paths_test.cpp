// File names as a Windows user writes them (backslashes, drive letters) and scripts
// saved with CRLF line ends, against the Windows build under wine. Elsewhere these skip:
// a backslash is an ordinary character in a Linux file name.
#include <gtest/gtest.h>

#include <cstdio>

#include "cartpack/codec.h"
#include "cli/run_tool.h"
#include "support/corpus.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// Runs the tool on files in a scratch folder, naming them in the Windows manner, and compares its
// output text, error text, exit status and the files left behind. encoded_rampart works out the
// expected streams with the library's own encoder, so the end addresses in the expected text
// follow from stream sizes and are not typed in. windows_path turns a host path into the drive
// form passed to the tool. Both tests skip unless tool_under_wine() holds.
std::vector<std::uint8_t> encoded_rampart(const std::vector<std::uint8_t>& plain) {
  return encoded_with(encode_rampart, plain);
}

// wine shows the Linux root as drive Z:.
std::string windows_path(const fs::path& path) {
  // /tmp/a/font.bin becomes Z:\tmp\a\font.bin; the slashes are changed after the drive is put in
  // front.
  std::string text = "Z:" + path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

TEST(WindowsPaths, BackslashesDriveLettersAndCrlfScripts) {
  if (!tool_under_wine()) GTEST_SKIP() << "Windows file names mean something only to the Windows build under wine";
  const fs::path folder = make_scratch_folder();
  fs::create_directories(folder / "roms");
  fs::create_directories(folder / "work");

  const std::vector<std::uint8_t> title = make_corpus(corpus_kind::tilemap, 0x300, 7);
  const std::vector<std::uint8_t> title_stream = encoded_rampart(title);
  std::vector<std::uint8_t> rom(0x1000, 0);
  std::copy(title_stream.begin(), title_stream.end(), rom.begin() + 0x100);
  write_file(folder / "roms" / "game.rom", rom);

  const std::vector<std::uint8_t> font = make_corpus(corpus_kind::tiles, 0x200, 8);
  // Random bytes do not pack into the 10 hexadecimal bytes between c00 and c10 that the script
  // allows them, which brings on the overflow line.
  const std::vector<std::uint8_t> noise = make_corpus(corpus_kind::random, 0x400, 9);
  write_file(folder / "work" / "font.bin", font);
  write_file(folder / "work" / "noise.bin", noise);
  const std::string font_path = windows_path(folder / "work" / "font.bin");
  // Each line ends in a file name, so a carriage return kept by the script reader would become
  // part of that name.
  write_text(folder / "work" / "script.txt",
             "decode_rampart 100 work\\title.bin\r\n"
             "encode_rampart 800 c00 " + font_path + "\r\n"
             "encode_rampart c00 c10 work\\noise.bin\r\n");

  const tool_run run = run_tool(folder, {windows_path(folder / "roms" / "game.rom"), "work\\script.txt"});

  const std::vector<std::uint8_t> font_stream = encoded_rampart(font);
  const std::vector<std::uint8_t> noise_stream = encoded_rampart(noise);
  // The address after each stream is its start plus its length: the title's stream starts at 100
  // and the font's at 800.
  EXPECT_EQ(run.out, "100 " + hex_number(0x100 + title_stream.size()) + "\n" +  //
                         font_path + ": 800 ==> " + hex_number(0x800 + font_stream.size()) + " || c00\n" +
                         "work\\noise.bin: c00 ==> " + hex_number(0xc00 + noise_stream.size()) +
                         " || c10  [Overflow! Manually insert data and remap ptr]\n");
  EXPECT_EQ(run.err, "Problem: Check error log!\n");
  EXPECT_EQ(run.exit_status, 1);

  EXPECT_EQ(read_file(folder / "work" / "title.bin"), title);
  EXPECT_EQ(read_file(folder / "work" / "noise.bin.enc"), noise_stream);
  // Only the font's stream changes the image. The noise went to noise.bin.enc, so c00 onward must
  // still hold zeros.
  std::copy(font_stream.begin(), font_stream.end(), rom.begin() + 0x800);
  EXPECT_EQ(read_file(folder / "roms" / "game.rom"), rom);
}

TEST(WindowsPaths, ErrorLinesNameTheWindowsPath) {
  if (!tool_under_wine()) GTEST_SKIP() << "Windows file names mean something only to the Windows build under wine";
  const fs::path folder = make_scratch_folder();
  write_file(folder / "game.rom", std::vector<std::uint8_t>(0x10, 0));

  // No script.txt is written in this folder: the missing image is the one fault reported.
  const tool_run missing_rom = run_tool(folder, {"C:\\no\\such\\game.rom", "script.txt"});
  EXPECT_EQ(missing_rom.err, "Notice: Rom not found\n  C:\\no\\such\\game.rom: No such file or directory\n");
  EXPECT_EQ(missing_rom.exit_status, 2);

  const tool_run missing_input = run_tool(folder, {"game.rom", "-"}, "encode_rampart 0 10 .\\nothing\\here.bin\n");
  EXPECT_EQ(missing_input.out, "");
  EXPECT_EQ(missing_input.err,
            "Error: encode_rampart at 0: cannot open .\\nothing\\here.bin: No such file or directory; nothing written\n"
            "Problem: Check error log!\n");
  EXPECT_EQ(missing_input.exit_status, 1);
}

}  // namespace
}  // namespace cartpack::test
