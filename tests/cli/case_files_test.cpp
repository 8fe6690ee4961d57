// The CLI cases kept as files, one folder per case under tests/cli/cases/:
//   script.txt        the script, run as: cartpack [OPTIONS] image.bin script.txt
//   options.txt       the OPTIONS, words separated by white space (none without the file)
//   image.hex         the image before the run, as hex text
//   NAME.hex          any other file the run starts with (a plain file to encode), as NAME
//   expected/stdout, expected/stderr, expected/status    what the run gives, exactly
//   expected/image.hex                                   the image after the run
//   expected/NAME.hex                                    every other file the run leaves
// The runner compares all of it. To write the expected files from what the tool does now
// (after a deliberate change of output; review the diff before committing):
//   CARTPACK_REGENERATE_CLI_CASES=1 build/default/tests/cli_tests --gtest_filter='Files/*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_tool.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

const fs::path cases_folder = fs::path(CARTPACK_SOURCE_DIR) / "tests" / "cli" / "cases";

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  if (!fs::is_directory(cases_folder)) return names;
  for (const auto& entry : fs::directory_iterator(cases_folder)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_text(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

// Hex text, 16 bytes a line.
std::string hex_lines(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    const std::size_t count = std::min<std::size_t>(16, bytes.size() - i);
    text += to_hex(std::span(bytes).subspan(i, count)) + "\n";
  }
  return text;
}

// The files of a folder by name: the hex ones decoded, under their name without .hex.
std::map<std::string, std::vector<std::uint8_t>> hex_files(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".hex") continue;
    files[entry.path().stem().string()] = from_hex(read_text(entry.path()));
  }
  return files;
}

bool regenerating() {
  const char* const setting = std::getenv("CARTPACK_REGENERATE_CLI_CASES");
  return setting != nullptr && *setting != '\0';
}

class CliCase : public ::testing::TestWithParam<std::string> {};

TEST_P(CliCase, GivesItsExpectedFiles) {
  const fs::path source = cases_folder / GetParam();
  const fs::path folder = make_scratch_folder();
  const std::map<std::string, std::vector<std::uint8_t>> start = hex_files(source);
  ASSERT_TRUE(start.count("image") == 1) << source << " has no image.hex";
  for (const auto& [name, bytes] : start) write_file(folder / (name == "image" ? "image.bin" : name), bytes);
  fs::copy_file(source / "script.txt", folder / "script.txt");
  std::vector<std::string> arguments;
  if (fs::exists(source / "options.txt")) {
    std::istringstream options(read_text(source / "options.txt"));
    for (std::string word; options >> word;) arguments.push_back(word);
  }
  arguments.insert(arguments.end(), {"image.bin", "script.txt"});

  const tool_run run = run_tool(folder, arguments);

  // What the run left: the image under its hex name, the script aside.
  std::map<std::string, std::vector<std::uint8_t>> left;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "script.txt") continue;
    left[name == "image.bin" ? "image" : name] = read_file(entry.path());
  }

  const fs::path expected = source / "expected";
  if (regenerating()) {
    fs::remove_all(expected);
    fs::create_directories(expected);
    write_text(expected / "stdout", run.out);
    write_text(expected / "stderr", run.err);
    write_text(expected / "status", std::to_string(run.exit_status) + "\n");
    for (const auto& [name, bytes] : left) write_text(expected / (name + ".hex"), hex_lines(bytes));
    GTEST_SKIP() << "wrote " << expected;
  }

  EXPECT_EQ(run.out, read_text(expected / "stdout"));
  EXPECT_EQ(run.err, read_text(expected / "stderr"));
  EXPECT_EQ(std::to_string(run.exit_status) + "\n", read_text(expected / "status"));
  const std::map<std::string, std::vector<std::uint8_t>> expected_files = hex_files(expected);
  for (const auto& [name, bytes] : expected_files) {
    ASSERT_TRUE(left.count(name) == 1) << "the run left no " << name;
    EXPECT_EQ(hex_lines(left.at(name)), hex_lines(bytes)) << name;
  }
  for (const auto& [name, bytes] : left) EXPECT_TRUE(expected_files.count(name) == 1) << "the run left " << name;
}

INSTANTIATE_TEST_SUITE_P(Files, CliCase, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& param_info) { return param_info.param; });

}  // namespace
}  // namespace cartpack::test
