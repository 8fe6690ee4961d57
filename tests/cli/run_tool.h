// Runs the built tool in a scratch folder and collects what it left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cartpack/codec.h"

namespace cartpack::test {

struct tool_run {
  int exit_status;  // -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// A fresh empty folder of its own for one test, removed with all it holds when the
// test process ends.
std::filesystem::path make_scratch_folder();

// Runs cartpack with these arguments, in folder, with stdin_text on standard input.
// CARTPACK_TEST_EXE overrides the tool's path and CARTPACK_TEST_RUNNER names a program
// to run it through (such as wine), so the same cases check other builds.
tool_run run_tool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                  std::string_view stdin_text = {});

// The same with standard error going where standard output goes, to see the order of both
// (run.out holds everything, run.err is empty).
tool_run run_tool_merged(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

// What a hostile or careless caller does to the tool's process before it starts.
struct tool_setup {
  std::string_view stdin_text = {};
  std::filesystem::path stdin_path = {};     // standard input from this file or folder instead
  std::vector<int> closed_descriptors = {};  // of 0, 1, 2: not open when the tool starts
  long long file_size_limit = -1;          // RLIMIT_FSIZE in bytes (ulimit -f), -1 for none
  bool stdout_to_closed_pipe = false;      // standard output a pipe nobody reads (SIGPIPE)
};
tool_run run_tool_with(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                       const tool_setup& setup);

// A number as report lines print it: lowercase hex, no prefix.
std::string hex_number(std::size_t value);

// The stream an encoder makes of plain (it must take it), to build images and expected lines.
std::vector<std::uint8_t> encoded_with(encoder_fn* encode, std::span<const std::uint8_t> plain);
// The stream the named format's encoder writes (its shortest-stream one with optimal).
std::vector<std::uint8_t> encoded_as(std::string_view format, std::span<const std::uint8_t> plain, bool optimal = false);

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void write_text(const std::filesystem::path& path, std::string_view text);

// True when the cases check the Windows build under wine (CARTPACK_TEST_UNDER_WINE is
// set by that build's ctest). A case that only Linux can hold skips with its reason:
//   if (tool_under_wine()) GTEST_SKIP() << "wine reports no error writing /dev/full";
// (a case folder does the same with a linux-only file holding the reason).
bool tool_under_wine();

}  // namespace cartpack::test
