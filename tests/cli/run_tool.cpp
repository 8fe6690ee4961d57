/*
 * Runs the built tool as a child process and hands back its exit status and both outputs. The
 * public run functions differ in the setup they pass to run, which calls run_once and under wine
 * may call it a second time. Input and output travel through hidden files in the case's folder, so
 * a long output cannot fill a pipe and block the child, and run_once deletes them before it
 * returns. Scratch folders are noted in one registry that lives until the process exits. The file
 * and encoder helpers throw when they fail.
 */
#include "cli/run_tool.h"
#include "support/workspace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "cartpack/format_table.h"

namespace cartpack::test {

namespace {

// Every scratch folder this process made. ctest runs each case in a process of its own,
// so removing them when the process ends removes what each case made; a run of the whole
// binary cleans up at its end too. The tool's children leave through _exit or exec and
// never run this.
struct scratch_registry {
  std::vector<std::filesystem::path> folders;
  // Errors are swallowed because a destructor must not throw. The owner's rights are restored
  // first, since a folder a case left without them could not be listed or emptied.
  ~scratch_registry() {
    for (const std::filesystem::path& folder : folders) {
      std::error_code ignored;
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
      std::filesystem::remove_all(folder, ignored);
    }
  }
};

scratch_registry& scratch_folders() {
  static scratch_registry registry;
  return registry;
}

}  // namespace

std::filesystem::path make_scratch_folder() {
  // mkdtemp replaces the six X in place, so the pattern must be a writable string; afterwards it
  // holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "cartpack-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  scratch_folders().folders.emplace_back(pattern);
  return pattern;
}

std::string hex_number(std::size_t value) {
  // A 64-bit value needs at most 16 hex digits and a terminating zero, so 20 bytes are enough.
  char text[20];
  std::snprintf(text, sizeof text, "%zx", value);
  return text;
}

std::vector<std::uint8_t> encoded_with(encoder_fn* encode, std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> stream(buffer_size);
  const encode_result result = encode(plain, stream, test::workspace());
  if (result.status != codec_status::ok) throw std::runtime_error("the encoder refused a test's plain bytes");
  stream.resize(result.stream_length);
  return stream;
}

std::vector<std::uint8_t> encoded_as(std::string_view format, std::span<const std::uint8_t> plain, bool optimal) {
  const codec_format* const row = find_format(format);
  if (row == nullptr) throw std::runtime_error("a test named no format of the table");
  std::vector<std::uint8_t> stream(buffer_size);
  const encode_result result = (optimal ? row->encode_optimal : row->encode)(plain, stream, test::workspace());
  if (result.status != codec_status::ok) throw std::runtime_error("the encoder refused a test's plain bytes");
  stream.resize(result.stream_length);
  return stream;
}

bool tool_under_wine() {
  const char* const setting = std::getenv("CARTPACK_TEST_UNDER_WINE");
  return setting != nullptr && *setting != '\0';
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

void write_text(const std::filesystem::path& path, std::string_view text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

namespace {

std::string read_text(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

namespace {

tool_run run_once(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                  const tool_setup& setup, bool merged) {
  const char* const exe_override = std::getenv("CARTPACK_TEST_EXE");
  const std::string exe = exe_override != nullptr ? exe_override : CARTPACK_EXE;
  const char* const runner = std::getenv("CARTPACK_TEST_RUNNER");

  std::vector<std::string> argv_strings;
  if (runner != nullptr && *runner != '\0') argv_strings.emplace_back(runner);
  argv_strings.push_back(exe);
  argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
  // The pointers are taken only once argv_strings is complete: a later push_back could move the
  // strings and leave them dangling. execvp needs the null at the end.
  std::vector<char*> argv;
  for (auto& argument : argv_strings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const std::filesystem::path in_path = setup.stdin_path.empty() ? folder / ".stdin" : setup.stdin_path;
  const std::filesystem::path out_path = folder / ".stdout";
  const std::filesystem::path err_path = folder / ".stderr";
  if (setup.stdin_path.empty()) write_text(in_path, setup.stdin_text);
  // The child opens this file without O_CREAT, so it must exist before the fork. With a closed
  // pipe as standard output the child never opens it, and it then reads back as empty.
  write_text(out_path, "");

  int broken_pipe[2] = {-1, -1};
  if (setup.stdout_to_closed_pipe) {
    if (pipe(broken_pipe) != 0) throw std::runtime_error("pipe failed");
    // With the only read end closed before the fork, the tool's first write already meets a pipe
    // without a reader.
    close(broken_pipe[0]);
  }

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = setup.stdout_to_closed_pipe ? broken_pipe[1] : open(out_path.c_str(), O_WRONLY | O_TRUNC);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    // Merged output duplicates one descriptor, so both streams share a single file offset and
    // their writes land in the order they were made. Opening the file twice would let them
    // overwrite each other.
    dup2(merged ? out : err, 2);
    // The tool starts with 0, 1 and 2 open and nothing else, as from a shell.
    for (int descriptor = 3; descriptor < 1024; ++descriptor) close(descriptor);
    // This comes after the redirections: closed any earlier, 0, 1 or 2 would be the lowest free
    // number and the next open would take it.
    for (const int descriptor : setup.closed_descriptors) close(descriptor);
    // The limit is set last, just before the exec, and holds for every file the tool writes, its
    // captured outputs included.
    if (setup.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (setup.stdout_to_closed_pipe) close(broken_pipe[1]);
  int status = 0;
  waitpid(child, &status, 0);
  // The outputs are read only after waitpid, when the child can write no more. A tool killed by a
  // signal gives -1, which no normal exit can.
  tool_run result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out_path), read_text(err_path)};
  // A stdin_path belongs to the caller and stays. The runner's own files go, so a case that lists
  // the folder sees just its own files and the tool's.
  if (setup.stdin_path.empty()) std::filesystem::remove(in_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

// Under wine, now and then the loader ends at once with status 1 and not a byte written,
// before the tool has run (seen while many wine processes start together). The tool
// never ends with 1 silently: its last line says what went wrong. Such a start is made
// again, once; a tool that did run and failed fails the same way twice.
tool_run run(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
             const tool_setup& setup, bool merged) {
  tool_run result = run_once(folder, arguments, setup, merged);
  if (tool_under_wine() && result.exit_status == 1 && result.out.empty() && result.err.empty()) {
    std::fprintf(stderr, "the tool under wine ended with 1 and wrote nothing; started again\n");
    result = run_once(folder, arguments, setup, merged);
  }
  return result;
}

}  // namespace
}  // namespace cartpack::test

namespace cartpack::test {

tool_run run_tool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                  std::string_view stdin_text) {
  tool_setup setup;
  setup.stdin_text = stdin_text;
  return run(folder, arguments, setup, false);
}

tool_run run_tool_with(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                       const tool_setup& setup) {
  return run(folder, arguments, setup, false);
}

tool_run run_tool_merged(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  return run(folder, arguments, tool_setup{}, true);
}

}  // namespace cartpack::test
