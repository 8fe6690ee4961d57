// The script reader end to end: words across lines, unknown words, malformed commands.
#include <gtest/gtest.h>

#include "cli/run_tool.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// An image with a rampart stream at 0 (41 41 41 42) and at 10 (an empty block).
const std::vector<std::uint8_t> image = from_hex("03 41 81 42 ff 00 00 00 00 00 00 00 00 00 00 00 ff");

struct scripted_run {
  fs::path folder;
  tool_run run;
};

scripted_run run_script_text(std::string_view script) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.bin", image);
  write_text(folder / "script.txt", script);
  return {folder, run_tool(folder, {"rom.bin", "script.txt"})};
}

// The files a run left in its folder, the image and the script aside.
std::vector<std::string> files_left(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "rom.bin" && name != "script.txt") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Script, WordsAreSeparatedByAnyWhiteSpace) {
  struct layout_case {
    const char* script;
    const char* out;
    std::vector<std::string> files;
  };
  const layout_case cases[] = {
      {"", "", {}},
      {" \n\t\r\n\v\f ", "", {}},
      {"decode_rampart 0 a.bin", "0 5\n", {"a.bin"}},
      {"decode_rampart\n0\r\na.bin\n", "0 5\n", {"a.bin"}},
      {"decode_rampart 0 a.bin decode_rampart 10 b.bin", "0 5\n10 11\n", {"a.bin", "b.bin"}},
      {"\tdecode_rampart 0x0 a.bin\n\ndecode_rampart +0X10 b.bin\r\n", "0 5\n10 11\n", {"a.bin", "b.bin"}},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(std::string("script: ") + c.script);
    const scripted_run result = run_script_text(c.script);
    EXPECT_EQ(result.run.exit_status, 0);
    EXPECT_EQ(result.run.out, c.out);
    EXPECT_EQ(result.run.err, "");
    EXPECT_EQ(files_left(result.folder), c.files);
    EXPECT_EQ(read_file(result.folder / "rom.bin"), image);
  }
}

TEST(Script, ScriptFromStandardInput) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.bin", image);
  const tool_run run = run_tool(folder, {"rom.bin", "-"}, "decode_rampart 0 a.bin\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "0 5\n");
  EXPECT_EQ(to_hex(read_file(folder / "a.bin")), "41 41 41 42");
}

TEST(Script, UnknownWordsAreReadOneByOne) {
  // The misspelt command's offset and name are words of their own: three notices.
  const scripted_run result = run_script_text("Decode_rampart 0 a.bin\ndecode_rampart 10 b.bin");
  EXPECT_EQ(result.run.exit_status, 1);
  EXPECT_EQ(result.run.out, "10 11\n");
  EXPECT_EQ(result.run.err,
            "Error: Unknown command\n  word: Decode_rampart\n"
            "Error: Unknown command\n  word: 0\n"
            "Error: Unknown command\n  word: a.bin\n");
  EXPECT_EQ(files_left(result.folder), std::vector<std::string>{"b.bin"});

  // A command word among them runs with the words after it.
  const scripted_run second = run_script_text("oops decode_rampart 0 a.bin");
  EXPECT_EQ(second.run.out, "0 5\n");
  EXPECT_EQ(second.run.err, "Error: Unknown command\n  word: oops\n");
}

TEST(Script, MalformedCommandsDoNotRun) {
  struct malformed_case {
    const char* script;
    const char* err;
  };
  const std::string long_name(260, 'n');
  const std::string long_name_script = "decode_rampart 0 " + long_name + " decode_rampart 10 b.bin";
  const std::string long_word_script = long_name + " decode_rampart 10 b.bin";
  const malformed_case cases[] = {
      {"decode_rampart xyz a.bin decode_rampart 10 b.bin",
       "Error: decode_rampart: expected a hexadecimal offset, met \"xyz\"; the command did not run\n"
       "Error: Unknown command\n  word: a.bin\n"},
      {"decode_rampart 12zz a.bin decode_rampart 10 b.bin",
       "Error: decode_rampart: expected a hexadecimal offset, met \"12zz\"; the command did not run\n"
       "Error: Unknown command\n  word: a.bin\n"},
      {"decode_rampart 0x a.bin decode_rampart 10 b.bin",
       "Error: decode_rampart: expected a hexadecimal offset, met \"0x\"; the command did not run\n"
       "Error: Unknown command\n  word: a.bin\n"},
      {"decode_rampart 100000000 a.bin decode_rampart 10 b.bin",
       "Error: decode_rampart: the offset \"100000000\" does not fit in 32 bits; the command did not run\n"
       "Error: Unknown command\n  word: a.bin\n"},
      {"decode_rampart 10 b.bin encode_rampart 0 ffffffffff b.bin",
       "Error: encode_rampart: the limit \"ffffffffff\" does not fit in 32 bits; the command did not run\n"
       "Error: Unknown command\n  word: b.bin\n"},
      {"decode_rampart 10 b.bin encode_rampart 0 5",
       "Error: encode_rampart: the script ends before the input file name; the command did not run\n"},
      {"decode_rampart 10 b.bin encode_rampart 0",
       "Error: encode_rampart: the script ends before the limit; the command did not run\n"},
      {"decode_rampart 10 b.bin decode_rampart",
       "Error: decode_rampart: the script ends before the offset; the command did not run\n"},
      {"decode_rampart 10 b.bin decode_rampart 80000000 c.bin",
       "Error: decode_rampart: offset 80000000 cannot be reached, the highest is 7fffffff; the command did not run\n"},
      {"decode_rampart -1 c.bin decode_rampart 10 b.bin",
       "Error: decode_rampart: offset ffffffff cannot be reached, the highest is 7fffffff; the command did not run\n"},
      {long_name_script.c_str(),
       "Error: decode_rampart: the output file name \"nnnnnnnnnnnnnnnn...\" is longer than 259 characters; the "
       "command did not run\n"},
      {long_word_script.c_str(),
       "Error: the word \"nnnnnnnnnnnnnnnn...\" is longer than 259 characters; skipped\n"},
  };
  for (const malformed_case& c : cases) {
    SCOPED_TRACE(std::string("script: ") + c.script);
    const scripted_run result = run_script_text(c.script);
    EXPECT_EQ(result.run.exit_status, 1);
    EXPECT_EQ(result.run.out, "10 11\n");
    EXPECT_EQ(result.run.err, std::string(c.err) + "Problem: Check error log!\n");
    EXPECT_EQ(files_left(result.folder), std::vector<std::string>{"b.bin"});
    EXPECT_EQ(read_file(result.folder / "rom.bin"), image);
  }
}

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
