// The CLI cases kept as files, one folder per case under tests/cli/cases/:
//   about             one line: what the case shows (every case has one; failures print it)
//   script.txt        the script
//   args              options, one per line, put before the image:  cartpack ARGS image.bin script.txt
//   command_line      in place of args, the whole argument list, one per line, for cases about the
//                     command line itself (a missing name, options after the names, a script on
//                     standard input); an empty file is a run with no arguments
//   stdin             what the tool reads on standard input (nothing without it)
//   linux-only        why the case cannot hold for the Windows build; under wine it is skipped so
//   image.hex         the image before the run, as hex text, given to the tool as image.bin
//   NAME.hex          any other file the run starts with (a plain file to encode), as NAME
//   FOLDER/           a folder the run starts with, its files as NAME.hex inside it; a file named
//                     .keep holds a folder that is empty (it is not copied)
//   expected/stdout, expected/stderr, expected/status    what the run gives, exactly
//   expected/stdout.wine, stderr.wine, status.wine       what the Windows build gives instead,
//                                                        where it differs (under wine only)
//   expected/image.hex, expected/NAME.hex, expected/FOLDER/NAME.hex
//                     every file and folder the run leaves, the script aside
// In args and command_line every line, up to its newline, is one argument as it stands. The
// runner compares all of it, and refuses a case with a file it does not know.
// To write the expected files from what the tool does now (a new case, or after a deliberate
// change of output; review the diff before committing):
//   CARTPACK_REGENERATE_CLI_CASES=1 build/default/tests/cli_tests --gtest_filter='Files/*'
// Under wine (CARTPACK_REGENERATE_CLI_CASES=1 ctest --preset windows -R wine.Files) the same
// writes the .wine files where the Windows build differs, and removes those that no longer do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/run_tool.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

const fs::path cases_folder = fs::path(CARTPACK_SOURCE_DIR) / "tests" / "cli" / "cases";

// The entries of a case folder that are not files for the run.
const std::set<std::string> case_settings = {"about",      "script.txt", "args",    "command_line",
                                             "stdin",      "linux-only", "expected"};
const char* const wine_suffix = ".wine";
const char* const empty_folder_marker = ".keep";
const char* const folder_entry = "(a folder)";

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

// Every line of the file up to its newline; the newline after the last one is optional.
std::vector<std::string> read_lines(const fs::path& path) {
  const std::string text = read_text(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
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

// The files and folders a run left, by path ("sub/a.bin"), each file as hex lines and each
// folder as folder_entry; the script aside.
std::map<std::string, std::string> tree_of_run(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator();
       ++entry) {
    const std::string name = entry->path().lexically_relative(folder).generic_string();
    if (name == "script.txt") continue;
    tree[name] = entry->is_directory() ? folder_entry : hex_lines(read_file(entry->path()));
  }
  return tree;
}

// A case folder's files and folders the same way, the hex files decoded and named without
// .hex (image.hex at the top is image.bin), the named settings at the top left out.
std::map<std::string, std::string> tree_of_case(const fs::path& folder, const std::set<std::string>& settings) {
  std::map<std::string, std::string> tree;
  for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator();
       ++entry) {
    const fs::path relative = entry->path().lexically_relative(folder);
    const std::string name = relative.filename().string();
    if (entry.depth() == 0 && settings.count(name) == 1) {
      if (entry->is_directory()) entry.disable_recursion_pending();
      continue;
    }
    if (entry->is_directory()) {
      tree[relative.generic_string()] = folder_entry;
    } else if (name == empty_folder_marker && entry.depth() > 0) {
      continue;
    } else if (relative.extension() == ".hex") {
      const std::string hex = read_text(entry->path());
      tree[(relative.parent_path() / relative.stem()).generic_string()] = hex_lines(from_hex(hex));
    } else {
      ADD_FAILURE() << folder / relative << " is not a file a case may hold (see case_files_test.cpp)";
    }
  }
  if (tree.count("image") == 1) {
    tree["image.bin"] = tree["image"];
    tree.erase("image");
  }
  return tree;
}

// Writes a tree as a case folder holds it: hex files, and a marker in each empty folder.
void write_case_tree(const fs::path& folder, const std::map<std::string, std::string>& tree) {
  for (const auto& entry : tree) {
    const std::string& name = entry.first;
    const std::string& contents = entry.second;
    const std::string case_name = name == "image.bin" ? "image" : name;
    if (contents == folder_entry) {
      fs::create_directories(folder / case_name);
      const std::string prefix = name + "/";  // clang 14 takes no structured binding into a lambda
      const bool empty = std::none_of(tree.begin(), tree.end(), [&prefix](const auto& other) {
        return other.first.size() >= prefix.size() && other.first.compare(0, prefix.size(), prefix) == 0;
      });
      if (empty) write_text(folder / case_name / empty_folder_marker, "");
    } else {
      write_text(folder / (case_name + ".hex"), contents);
    }
  }
}

bool regenerating() {
  const char* const setting = std::getenv("CARTPACK_REGENERATE_CLI_CASES");
  return setting != nullptr && *setting != '\0';
}

// What the run gave on one of its streams, against the file that says what it should be:
// the .wine one under wine where there is one.
fs::path expected_result(const fs::path& expected, const std::string& name) {
  const fs::path wine = expected / (name + wine_suffix);
  return tool_under_wine() && fs::exists(wine) ? wine : expected / name;
}

class CliCase : public ::testing::TestWithParam<std::string> {};

TEST_P(CliCase, GivesItsExpectedFiles) {
  const fs::path source = cases_folder / GetParam();
  ASSERT_TRUE(fs::exists(source / "about")) << source << " has no about file saying what it shows";
  const std::vector<std::string> about = read_lines(source / "about");
  ASSERT_TRUE(about.size() == 1 && !about[0].empty()) << source / "about" << " is not one line";
  SCOPED_TRACE(GetParam() + ": " + about[0]);
  if (tool_under_wine() && fs::exists(source / "linux-only")) {
    GTEST_SKIP() << read_text(source / "linux-only");
  }

  std::vector<std::string> arguments;
  if (fs::exists(source / "command_line")) {
    ASSERT_FALSE(fs::exists(source / "args")) << source << " has both args and command_line";
    arguments = read_lines(source / "command_line");
  } else {
    if (fs::exists(source / "args")) arguments = read_lines(source / "args");
    arguments.insert(arguments.end(), {"image.bin", "script.txt"});
  }
  const std::string stdin_text = fs::exists(source / "stdin") ? read_text(source / "stdin") : "";

  const fs::path folder = make_scratch_folder();
  const std::map<std::string, std::string> start = tree_of_case(source, case_settings);
  for (const auto& [name, contents] : start) {
    if (contents == folder_entry) {
      fs::create_directories(folder / name);
    } else {
      fs::create_directories((folder / name).parent_path());
      write_file(folder / name, from_hex(contents));
    }
  }
  if (fs::exists(source / "script.txt")) fs::copy_file(source / "script.txt", folder / "script.txt");

  const tool_run run = run_tool(folder, arguments, stdin_text);
  const std::map<std::string, std::string> left = tree_of_run(folder);
  const std::map<std::string, std::string> results = {
      {"stdout", run.out}, {"stderr", run.err}, {"status", std::to_string(run.exit_status) + "\n"}};

  const fs::path expected = source / "expected";
  if (regenerating() && tool_under_wine()) {
    for (const auto& [name, text] : results) {
      const fs::path wine = expected / (name + wine_suffix);
      if (text == read_text(expected / name)) {
        fs::remove(wine);
      } else {
        write_text(wine, text);
      }
    }
    GTEST_SKIP() << "wrote the .wine files of " << expected;
  }
  if (regenerating()) {
    if (fs::is_directory(expected)) {
      for (const auto& entry : fs::directory_iterator(expected)) {
        if (entry.path().extension() != wine_suffix) fs::remove_all(entry.path());
      }
    }
    fs::create_directories(expected);
    for (const auto& [name, text] : results) write_text(expected / name, text);
    write_case_tree(expected, left);
    GTEST_SKIP() << "wrote " << expected;
  }

  for (const auto& [name, text] : results) EXPECT_EQ(text, read_text(expected_result(expected, name))) << name;
  std::set<std::string> result_files;
  for (const auto& [name, text] : results) result_files.insert({name, name + wine_suffix});
  const std::map<std::string, std::string> expected_files = tree_of_case(expected, result_files);
  for (const auto& [name, contents] : expected_files) {
    if (left.count(name) == 0) {
      ADD_FAILURE() << "the run left no " << name;
    } else {
      EXPECT_EQ(left.at(name), contents) << name;
    }
  }
  for (const auto& [name, contents] : left) EXPECT_TRUE(expected_files.count(name) == 1) << "the run left " << name;
}

INSTANTIATE_TEST_SUITE_P(Files, CliCase, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& param_info) { return param_info.param; });

}  // namespace
}  // namespace cartpack::test
