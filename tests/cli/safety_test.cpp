// What a careless or hostile run does to the image and the user's files: outputs that
// are the image or the script, closed standard descriptors, unreadable scripts and
// images that are no files, failed and interrupted writes, and names that would drive
// the terminal. Every case compares the image and the files byte for byte afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "cli/run_tool.h"
#include "support/corpus.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// 41 42 42 42 in the rampart format, at offset 0 of a 16-byte image.
const std::vector<std::uint8_t> plain_abbb = from_hex("41 42 42 42");
// Five bytes long, which explains the numbers in the expected report lines: a block put at 0 ends
// at 5, one at 1f00 ends at 1f05.
const std::vector<std::uint8_t> stream_abbb = from_hex("81 41 03 42 ff");
// Ends a report line when the stream passes the limit given in the script. With "encode_rampart 0
// 1" the stream ends at 5, past 1, so the image stays as it is and the stream goes to a side file
// named after the input with .enc added.
const std::string overflow = "  [Overflow! Manually insert data and remap ptr]";

// The stream's 5 bytes are followed by 11 bytes of ee, so a stray write behind the block shows up
// in a comparison too.
std::vector<std::uint8_t> test_image() {
  std::vector<std::uint8_t> image = stream_abbb;
  image.resize(16, 0xee);
  return image;
}

// The names a folder holds, sorted, the runner's own files aside.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before a case compares them
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The googletest framework builds a new fixture object for each test, so each one starts with its
// own folder, image and plain file. The aliases below only give the tests separate suite names.
struct safety_fixture : ::testing::Test {
  fs::path folder = make_scratch_folder();
  // What script.txt is expected to hold. run sets it; a test that writes the script itself must
  // set it too before it calls expect_untouched.
  std::string script_text;

  void SetUp() override {
    write_file(folder / "rom.bin", test_image());
    write_file(folder / "plain.bin", plain_abbb);
  }
  tool_run run(std::string_view script, const tool_setup& setup = {}) {
    script_text = script;
    write_text(folder / "script.txt", script);
    return run_tool_with(folder, {"rom.bin", "script.txt"}, setup);
  }
  // Compares with a newly built test_image, so it fits only tests that kept the fixture's image
  // and expect no block to go into it.
  void expect_untouched() {
    EXPECT_EQ(read_file(folder / "rom.bin"), test_image());
    const std::vector<std::uint8_t> script = read_file(folder / "script.txt");
    EXPECT_EQ(std::string(script.begin(), script.end()), script_text);
  }
};

using Outputs = safety_fixture;
using StandardStreams = safety_fixture;
using Reads = safety_fixture;
using Writes = safety_fixture;
using Shown = safety_fixture;

TEST_F(Outputs, NoDecodeOutputLandsOnTheImageOrTheScript) {
  // A hard link has neither a path nor a link target that leads back to rom.bin. Only comparing
  // the identity of the files can tell that they are one.
  fs::create_hard_link(folder / "rom.bin", folder / "hard.bin");
  fs::create_symlink("rom.bin", folder / "soft.bin");
  fs::create_symlink("script.txt", folder / "soft.txt");
  // Leaves the folder and comes back in by its name, so the text of the path differs from rom.bin
  // while the file is the same.
  const std::string up = "../" + folder.filename().string() + "/rom.bin";
  struct output_case {
    std::string name;
    std::string is;
  };
  // The tool starts with just 0, 1 and 2 open, so the first file it opens gets descriptor 3. The
  // expected message shows that this is the image, reached here without its name.
  const output_case cases[] = {
      {"rom.bin", "the image rom.bin"},         {"./rom.bin", "the image rom.bin"},
      {up, "the image rom.bin"},                {"hard.bin", "the image rom.bin"},
      {"soft.bin", "the image rom.bin"},        {"/proc/self/fd/3", "the image rom.bin"},
      {"script.txt", "the script script.txt"},  {"soft.txt", "the script script.txt"},
  };
  for (const output_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Windows build compares volume and file index; wine has no /proc.
    if (tool_under_wine() && c.name.rfind("/proc", 0) == 0) continue;
    // The job after the refused one still runs.
    const tool_run result = run("decode_rampart 0 " + c.name + " decode_rampart 0 ok.bin");
    EXPECT_EQ(result.exit_status, 1);
    // The only report line comes from the second job: the stream it decoded runs from 0 to 5. The
    // refused job prints none.
    EXPECT_EQ(result.out, "0 5\n");
    EXPECT_EQ(result.err, "Error: decode_rampart at 0: " + c.name + " is the same file as " + c.is +
                              "; nothing written\nProblem: Check error log!\n");
    EXPECT_EQ(read_file(folder / "ok.bin"), plain_abbb);
    expect_untouched();
  }
}

TEST_F(Outputs, NoSideFileLandsOnTheImageOrTheScript) {
  fs::create_hard_link(folder / "rom.bin", folder / "plain.bin.enc");
  write_file(folder / "other.bin", plain_abbb);
  fs::create_symlink("script.txt", folder / "other.bin.enc");
  // Both streams end at 5, past the limit of 1, so both jobs need a side file. One name is a hard
  // link to the image, the other a symbolic link to the script.
  const tool_run result = run("encode_rampart 0 1 plain.bin encode_rampart 0 1 other.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "plain.bin: 0 ==> 5 || 1" + overflow + "\nother.bin: 0 ==> 5 || 1" + overflow + "\n");
  EXPECT_EQ(result.err,
            "Error: encode_rampart at 0: the side file plain.bin.enc is the same file as the image rom.bin; nothing "
            "written\n"
            "Error: encode_rampart at 0: the side file other.bin.enc is the same file as the script script.txt; "
            "nothing written\n"
            "Problem: Check error log!\n");
  expect_untouched();
  // Replacing the link with a regular file would leave the script's bytes intact and pass the
  // check above, so the link itself is checked as well.
  EXPECT_TRUE(fs::is_symlink(folder / "other.bin.enc"));
}

TEST_F(Outputs, NoOutputLandsOnTheToolsOwnReport) {
  if (tool_under_wine()) GTEST_SKIP() << "/dev/stdout and /dev/stderr are the Linux build's names";
  // The runner sends standard output and standard error to the files .stdout and .stderr.
  fs::create_symlink(".stdout", folder / "plain.bin.enc");
  // The first job has an ordinary target and supplies a report line that could be lost. The next
  // three name the report files by device and by real name, and the last reaches .stdout through
  // the link made above.
  const std::string script =
      "decode_rampart 0 a.bin decode_rampart 0 /dev/stdout decode_rampart 0 /dev/stderr decode_rampart 0 .stdout "
      "encode_rampart 0 1 plain.bin";
  const std::string out = "0 5\nplain.bin: 0 ==> 5 || 1" + overflow + "\n";
  const std::string err =
      "Error: decode_rampart at 0: /dev/stdout is the same file as standard output; nothing written\n"
      "Error: decode_rampart at 0: /dev/stderr is the same file as standard error; nothing written\n"
      "Error: decode_rampart at 0: .stdout is the same file as standard output; nothing written\n"
      "Error: encode_rampart at 0: the side file plain.bin.enc is the same file as standard output; nothing "
      "written\n"
      "Problem: Check error log!\n";
  // A dry run must refuse the same outputs with the same words, so both rounds share one set of
  // expected texts.
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--dry-run"}}) {
    SCOPED_TRACE(options.empty() ? "real run" : "dry run");
    // The fixture's run takes no options, so the script is written here and script_text is set by
    // hand for expect_untouched.
    script_text = script;
    write_text(folder / "script.txt", script);
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"rom.bin", "script.txt"});
    const tool_run result = run_tool(folder, arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, out);  // every line is still there
    EXPECT_EQ(result.err, err);
    expect_untouched();
  }
}

// Unlike a file, a pipe has no earlier report lines that could be overwritten, so this output is
// allowed. The decoded bytes simply follow the report line.
TEST_F(Outputs, APipeOnStandardOutputMayTakeTheDecodedBytes) {
  if (tool_under_wine()) GTEST_SKIP() << "/dev/stdout is the Linux build's name";
  write_text(folder / "script.txt", "decode_rampart 0 /dev/stdout");
  // popen hands the command to a shell, so the cd affects only that shell and the quotes keep a
  // path with spaces in one piece.
  const std::string command = "cd '" + folder.string() + "' && '" + CARTPACK_EXE + "' rom.bin script.txt";
  std::FILE* const pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string piped;
  char chunk[256];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) piped.append(chunk, n);
  // pclose returns the wait status, which is 0 only for a normal exit with code 0.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(piped, "0 5\nABBB");
}

TEST_F(Outputs, ThePlainInputMayBeTheImage) {
  // Only read: the image's own bytes encode as any file's would.
  const tool_run result = run("encode_gyruss 20 1000 rom.bin");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  // Only the start of the line is compared, because the end offset depends on how long the gyruss
  // stream turns out.
  EXPECT_EQ(result.out.rfind("rom.bin: 20 ==> ", 0), 0u) << result.out;
  // The file is longer than before, so just its first 16 bytes are compared with the old image.
  const std::vector<std::uint8_t> image = read_file(folder / "rom.bin");
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 16), test_image());
}

// A newly opened file gets the lowest free descriptor. With 1 or 2 closed at the start, the image
// could take that number, and report lines or errors would then be written into it.
TEST_F(StandardStreams, ClosedOnesNeverBecomeTheImage) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  struct closed_case {
    std::vector<int> closed;
    const char* script;
    int exit_status;
    const char* out;
    const char* err;
  };
  const closed_case cases[] = {
      // Every error and notice would have gone into the image.
      {{2}, "decode_rampart 0 a.bin oops encode_rampart 0 1 plain.bin", 1, "0 5\nplain.bin: 0 ==> 5 || 1", ""},
      // Report lines and the scan would have; their loss is said on standard error.
      {{1}, "decode_rampart 0 a.bin scan_sprite", 1, "",
       "Error: standard output is closed: report lines lost\n"},
      {{1, 2}, "decode_rampart 0 a.bin encode_rampart 0 1 plain.bin", 1, "", ""},
  };
  for (const closed_case& c : cases) {
    SCOPED_TRACE(c.script);
    const tool_run result = run(c.script, {.closed_descriptors = c.closed});
    EXPECT_EQ(result.exit_status, c.exit_status);
    // The expected text is a beginning only; in the first case the overflow words that end the
    // line are left out.
    EXPECT_EQ(result.out.substr(0, std::string_view(c.out).size()), c.out);
    EXPECT_EQ(result.err, c.err);
    expect_untouched();
    // The decode must have done its work in each case: losing the report changes the exit status
    // but stops no command.
    EXPECT_EQ(read_file(folder / "a.bin"), plain_abbb);
  }
}

TEST_F(StandardStreams, AScriptFromAClosedStandardInputIsEmpty) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  // The script comes from standard input here. An empty script.txt is still written because
  // expect_untouched reads that file.
  script_text = "";
  write_text(folder / "script.txt", "");
  // The word - names standard input as the script. Descriptor 0 is closed after the redirection,
  // so the tool finds nothing there at all, not even an empty file.
  const tool_run result = run_tool_with(folder, {"rom.bin", "-"}, {.closed_descriptors = {0}});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error: standard input is closed, so the script - is empty; no command ran\n");
  expect_untouched();
}

TEST_F(Reads, ScriptsThatCannotBeReadAreNoSuccess) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  fs::create_directory(folder / "somedir");
  struct read_case {
    std::vector<std::string> arguments;
    fs::path stdin_path;
    const char* err;
  };
  // Linux lets a folder be opened for reading and fails only at the read, and /proc/self/mem opens
  // too but gives an input/output error at address 0. So these cases test the check after a read,
  // not the one after an open.
  const read_case cases[] = {
      {{"rom.bin", "somedir"}, {}, "Error: cannot read the script somedir: Is a directory; nothing ran\n"},
      {{"rom.bin", "-"}, folder / "somedir", "Error: cannot read the script standard input: Is a directory; nothing ran\n"},
      {{"rom.bin", "/proc/self/mem"}, {}, "Error: cannot read the script /proc/self/mem: Input/output error; nothing ran\n"},
  };
  script_text = "";
  write_text(folder / "script.txt", "");
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    // Where stdin_path is empty the runner supplies an empty standard input, which the tool has no
    // need of when the script is named.
    const tool_run result = run_tool_with(folder, c.arguments, {.stdin_path = c.stdin_path});
    // Status 2 stands for a run that never started; the cases where commands ran and something
    // failed expect 1.
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    expect_untouched();
  }
}

TEST_F(Reads, WordsAfterTheScriptStopTheRunBeforeItStarts) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  write_text(folder / "b.txt", "decode_rampart 0 b.bin");
  // The same text goes to a.txt, which the tool is given, and to script.txt, which
  // expect_untouched compares.
  script_text = "decode_rampart 0 a.bin";
  write_text(folder / "a.txt", script_text);
  write_text(folder / "script.txt", script_text);
  // The option --optimal stands between the extra words and must not be listed with them. No c.txt
  // exists, so the words have to be refused without opening them.
  const tool_run result = run_tool(folder, {"rom.bin", "a.txt", "b.txt", "--optimal", "c.txt"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Error: only an image and a script are taken; these words have no place: b.txt c.txt; nothing ran\n");
  // Either output would mean that a script ran before the words were counted.
  EXPECT_FALSE(fs::exists(folder / "a.bin"));
  EXPECT_FALSE(fs::exists(folder / "b.bin"));
  expect_untouched();
}

TEST_F(Reads, AnImageMustBeARegularFile) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  // Opening a fifo for reading normally waits for a writer. None ever comes here, so a tool that
  // opened it plainly would hang, and the runner has no time limit.
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  write_text(folder / "script.txt", "encode_rampart 0 10 plain.bin");
  for (const char* image : {"/dev/null", "/dev/zero", "fifo"}) {
    SCOPED_TRACE(image);
    const tool_run result = run_tool(folder, {image, "script.txt"});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("Notice: Rom not found\n  ") + image + ": not a regular file\n");
  }
  // The script would have encoded plain.bin, so a side file would show that a command ran without
  // an image.
  EXPECT_FALSE(fs::exists(folder / "plain.bin.enc"));
}

TEST_F(Writes, AFailedBlockWriteLeavesTheImageAsItWas) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  // A file size limit of 2000 bytes: a block at 1ffe would grow the image past it, and
  // the write falls short after two bytes. The old size and bytes come back.
  std::vector<std::uint8_t> image = test_image();
  // The image ends at 1ff0, and the first block would run from 1ffe to 2003. Bytes 1ffe and 1fff
  // fit under the limit of 2000, the other three do not.
  image.resize(0x1ff0, 0x11);
  write_file(folder / "rom.bin", image);
  // The second block ends at 1f05, exactly its limit, and lies inside the image, so it fits and
  // needs no growth.
  const tool_run result = run("encode_rampart 1ffe 3000 plain.bin encode_rampart 1f00 1f05 plain.bin",
                              {.file_size_limit = 0x2000});
  EXPECT_EQ(result.exit_status, 1);
  // The next block of the script still goes in.
  EXPECT_EQ(result.out, "plain.bin: 1f00 ==> 1f05 || 1f05\n");
  EXPECT_EQ(result.err,
            "Error: encode_rampart at 1ffe: cannot write rom.bin: File too large; the image is unchanged\n"
            "Problem: Check error log!\n");
  // Starting from the old image also checks the size: it must be back at 1ff0, with no gap filled
  // up to 1ffe and no two bytes left there.
  std::vector<std::uint8_t> expected = image;
  std::copy(stream_abbb.begin(), stream_abbb.end(), expected.begin() + 0x1f00);
  EXPECT_EQ(read_file(folder / "rom.bin"), expected);
}

TEST_F(Writes, AFailedSideFileKeepsTheEarlierOne) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  // 1200 bytes of counting noise make a rampart stream of over 1200 bytes: past a file
  // size limit of 1000 bytes.
  std::vector<std::uint8_t> noise(0x1200);
  // Each run of 256 bytes is the one before it with 1 added: index 0 gives 0 and index 256 gives
  // 1793, which is 1 as a byte. So the runs are not plain repeats of each other.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  write_file(folder / "noise.bin", noise);
  write_text(folder / "noise.bin.enc", "the side file of an earlier run");
  // The limit of 1 sends the stream to the side file. The 1000 here is in hex, 4096 bytes, and the
  // stream is longer than the 4608 bytes of noise.
  const tool_run result = run("encode_rampart 0 1 noise.bin", {.file_size_limit = 0x1000});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "Error: encode_rampart at 0: cannot write the side file noise.bin.enc: File too large\n"
            "Problem: Check error log!\n");
  const std::vector<std::uint8_t> kept = read_file(folder / "noise.bin.enc");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the side file of an earlier run");
  // The full list shows that the failed write left no temporary file behind either.
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{"noise.bin", "noise.bin.enc", "plain.bin", "rom.bin", "script.txt"}));
  expect_untouched();
}

TEST_F(Writes, ASideFileIsReplacedWhole) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  // Longer than the new 5-byte stream on purpose: writing over it without cutting it short would
  // leave its tail behind.
  write_text(folder / "plain.bin.enc", "an older and much longer side file");
  const tool_run result = run("encode_rampart 0 1 plain.bin");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(read_file(folder / "plain.bin.enc"), stream_abbb);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"plain.bin", "plain.bin.enc", "rom.bin", "script.txt"}));
  struct stat status;
  ASSERT_EQ(stat((folder / "plain.bin.enc").c_str(), &status), 0);
  // umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // The side file must have the mode any newly created file gets, for example 0644 with a umask of
  // 022. A temporary made with 0600, as mkstemp does, would fail here unless its mode was changed.
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(Writes, ASideFileWithTheLongestLastPartIsWritten) {
  // The input's last part of 251 bytes makes a side file's of 255, the longest a part may
  // be: its temporary beside it shortens its own last part instead.
  fs::create_directory(folder / "s");
  // The ending .enc adds 4 bytes to the 251, which makes 255. Any suffix put on top of that for a
  // temporary would be refused by the file system.
  const std::string input = "s/" + std::string(251, 'n');
  write_file(folder / input, plain_abbb);
  write_text(folder / (input + ".enc"), "the side file of an earlier run");
  const tool_run result = run("encode_rampart 0 1 " + input);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, input + ": 0 ==> 5 || 1" + overflow + "\n");
  EXPECT_EQ(result.err, "Problem: Check error log!\n");
  EXPECT_EQ(read_file(folder / (input + ".enc")), stream_abbb);
  // substr(2) drops the leading "s/". The separate folder holds just the input and its side file,
  // so a leftover temporary would stand out.
  EXPECT_EQ(names_in(folder / "s"), (std::vector<std::string>{input.substr(2), input.substr(2) + ".enc"}));
  expect_untouched();
}

TEST_F(Writes, AClosedPipeOnStandardOutputSkipsNoBlock) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  std::vector<std::uint8_t> image = test_image();
  // The first report line already meets the closed pipe, so both blocks come after the loss. They
  // end at d and 15, within their limits of 10 and 20.
  const tool_run result = run("decode_rampart 0 a.bin encode_rampart 8 10 plain.bin encode_rampart 10 20 plain.bin",
                              {.stdout_to_closed_pipe = true});
  // An exit status of -1 here would mean that SIGPIPE had killed the tool.
  EXPECT_EQ(result.exit_status, 1);
  // Three report lines are lost, but the loss is reported once.
  EXPECT_EQ(result.err, "Error: standard output is closed: report lines lost\n");
  // The second block starts at 10, right at the old end of the image, and makes it grow from 16
  // bytes to 21, which is 15 in hex.
  image.resize(0x15);
  std::copy(stream_abbb.begin(), stream_abbb.end(), image.begin() + 8);
  std::copy(stream_abbb.begin(), stream_abbb.end(), image.begin() + 0x10);
  EXPECT_EQ(read_file(folder / "rom.bin"), image);
  EXPECT_EQ(read_file(folder / "a.bin"), plain_abbb);
}

TEST_F(Writes, HelpAndVersionThatCannotBeWrittenAreNoSuccess) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    // Two different failures: here descriptor 1 is open but each write to it fails, while in the
    // second run it does not exist. Each has its own message.
    const tool_run piped = run_tool_with(folder, {option}, {.stdout_to_closed_pipe = true});
    EXPECT_EQ(piped.exit_status, 1);
    EXPECT_EQ(piped.err, "Error: cannot write to standard output: Broken pipe\n");
    const tool_run closed = run_tool_with(folder, {option}, {.closed_descriptors = {1}});
    EXPECT_EQ(closed.exit_status, 1);
    EXPECT_EQ(closed.err, "Error: cannot write to standard output: it is closed\n");
  }
}

// Runs the tool on a script fed through a pipe: the first command, then the signal once
// its report line is out, then a command that must not run. The tool starts with the
// signals of ignored set to SIG_IGN, as a shell starts a background job.
struct signalled_run {
  int exit_status;
  std::string out;
  std::string err;
};

// Returns -1 as the status when the signal itself killed the tool, so a caller can tell that from
// a tool that noticed the signal and ended with 1.
signalled_run run_signalled(const fs::path& folder, int signal, const std::vector<int>& ignored = {}) {
  int script_pipe[2];
  int out_pipe[2];
  if (pipe(script_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  const fs::path err_path = folder / ".stderr";
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(script_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err, 2);
    // This also closes the child's copies of the pipe ends. If the tool kept the write end of its
    // own script pipe, it would never see the end of the script.
    for (int descriptor = 3; descriptor < 1024; ++descriptor) close(descriptor);
    // An ignored signal stays ignored across exec, while a handler would be reset, so the setting
    // made here reaches the tool.
    for (const int ignore : ignored) std::signal(ignore, SIG_IGN);
    const char* const exe_override = std::getenv("CARTPACK_TEST_EXE");
    const char* const exe = exe_override != nullptr ? exe_override : CARTPACK_EXE;
    execl(exe, exe, "rom.bin", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(script_pipe[0]);
  // Unless the parent gives up its copy of the write end, the reading loop below never sees the
  // end of the output.
  close(out_pipe[1]);
  // The limit is 10 and the stream ends at 5, so this command succeeds and its line carries no
  // overflow words.
  const std::string first = "encode_rampart 0 10 plain.bin\n";
  if (write(script_pipe[1], first.data(), first.size()) != static_cast<ssize_t>(first.size())) {
    throw std::runtime_error("write failed");
  }
  std::string out;
  char c = 0;
  while (out.find('\n') == std::string::npos && read(out_pipe[0], &c, 1) == 1) out += c;
  // The first report line has been read by now, so the first command is done and the second has
  // not been sent. The signal therefore falls between the two.
  kill(child, signal);
  const std::string later = "decode_rampart 0 late.bin\n";
  (void)!write(script_pipe[1], later.data(), later.size());
  // Ends the script, so a tool that carries on after the signal also comes to an end.
  close(script_pipe[1]);
  while (read(out_pipe[0], &c, 1) == 1) out += c;
  close(out_pipe[0]);
  int status = 0;
  // The output is read to its end before this wait. The other way round, a tool with a full pipe
  // and a parent waiting for it would block each other.
  waitpid(child, &status, 0);
  const std::vector<std::uint8_t> err = read_file(err_path);
  fs::remove(err_path);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, std::string(err.begin(), err.end())};
}

TEST_F(Writes, SignalsStopTheRunBetweenCommands) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Each signal starts from the same image, whatever the round before it did.
    write_file(folder / "rom.bin", test_image());
    const signalled_run result = run_signalled(folder, signal);
    // Status 1 shows that the tool ended by itself; the signal's default action would give -1.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "plain.bin: 0 ==> 5 || 10\n");
    EXPECT_EQ(result.err, std::string("Error: interrupted by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                              " after \"encode_rampart 0 10 plain.bin\"; the commands after it did not run\n"
                              "Problem: Check error log!\n");
    EXPECT_EQ(read_file(folder / "rom.bin"), test_image());  // the block is the image's own first bytes
    EXPECT_FALSE(fs::exists(folder / "late.bin"));
  }
}

TEST_F(Writes, ASignalTheToolStartedWithIgnoredStaysIgnored) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  struct ignored_case {
    std::vector<int> ignored;
    int signal;
    bool stops;
  };
  const ignored_case cases[] = {
      {{SIGINT}, SIGINT, false},
      {{SIGTERM}, SIGTERM, false},
      {{SIGINT}, SIGTERM, true},  // each signal on its own
  };
  for (const ignored_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << " sent, " << c.ignored[0] << " ignored");
    // The rounds with an ignored signal create late.bin. Left in place, it would make the last
    // round fail its check that the file is missing.
    fs::remove(folder / "late.bin");
    const signalled_run result = run_signalled(folder, c.signal, c.ignored);
    if (c.stops) {
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_EQ(result.out, "plain.bin: 0 ==> 5 || 10\n");
      EXPECT_EQ(result.err, "Error: interrupted by SIGTERM after \"encode_rampart 0 10 plain.bin\"; the commands "
                            "after it did not run\nProblem: Check error log!\n");
      EXPECT_FALSE(fs::exists(folder / "late.bin"));
    } else {
      // With the signal ignored the whole script runs: the second report line appears, the status
      // is 0 and nothing is said on standard error.
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.out, "plain.bin: 0 ==> 5 || 10\n0 5\n");
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(read_file(folder / "late.bin"), plain_abbb);
    }
    EXPECT_EQ(read_file(folder / "rom.bin"), test_image());
  }
}

// Runs --fix-checksum --patch hack.bps on a 16 MiB image: the patch of so large an image
// takes most of a second to make after the checksum line is out. Once that line is read,
// the tool is stopped, must not have put the patch in place yet (in_time), is sent the
// signal twice (a second Ctrl-C must not kill it either) and is let go on. Under wine the
// Windows build runs through CARTPACK_TEST_RUNNER, which wine's loader becomes, and
// wine turns SIGINT into the console's Ctrl-C.
signalled_run run_stopped_in_the_patch(const fs::path& folder, int signal, bool& in_time) {
  // Only standard error goes through a pipe, because the checksum line that marks the right moment
  // is printed there. Standard output goes to a file and is read at the end.
  int err_pipe[2];
  if (pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const fs::path out_path = folder / ".stdout";
  const char* const exe_override = std::getenv("CARTPACK_TEST_EXE");
  const char* const runner = std::getenv("CARTPACK_TEST_RUNNER");
  std::vector<std::string> arguments = {exe_override != nullptr ? exe_override : CARTPACK_EXE, "--fix-checksum",
                                        "--patch", "hack.bps", "rom.bin", "script.txt"};
  if (runner != nullptr && *runner != '\0') arguments.insert(arguments.begin(), runner);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err_pipe[1], 2);
    for (int descriptor = 3; descriptor < 1024; ++descriptor) close(descriptor);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  std::string err;
  char c = 0;
  while (err.find('\n') == std::string::npos && read(err_pipe[0], &c, 1) == 1) err += c;
  // SIGSTOP cannot be caught or ignored, so the tool stands still while the folder is examined.
  kill(child, SIGSTOP);
  int status = 0;
  // WUNTRACED makes the wait return for a stopped child as well as for an ended one; the status
  // tells which it was.
  waitpid(child, &status, WUNTRACED);
  // True only if the tool was really stopped, its first line was the checksum line, and hack.bps
  // is either missing or still the single byte 00 that the caller wrote as the earlier patch.
  in_time = WIFSTOPPED(status) && err.rfind("Checksum: ", 0) == 0 &&
            (!fs::exists(folder / "hack.bps") || read_file(folder / "hack.bps") == from_hex("00"));
  // A signal sent to a stopped process stays pending until it continues, and a second one of the
  // same kind would merge with it. So one is sent before SIGCONT and one after.
  kill(child, signal);
  kill(child, SIGCONT);
  kill(child, signal);
  while (read(err_pipe[0], &c, 1) == 1) err += c;
  close(err_pipe[0]);
  waitpid(child, &status, 0);
  const std::vector<std::uint8_t> out = read_file(out_path);
  fs::remove(out_path);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()), err};
}

TEST_F(Writes, ASignalWhileThePatchIsWrittenLeavesItUnwritten) {
  // Noise, which the patch maker takes longest over, and a LoROM header for the checksum.
  seeded_random random{17};
  // 1000000 in hex is 16 MiB, the size that gives the parent enough time to stop the tool.
  std::vector<std::uint8_t> image(0x1000000);
  for (std::uint8_t& byte : image) byte = random.byte();
  // The text is padded to 21 characters, 15 in hex. It fills 7fc0 to 7fd4, and the byte set next
  // comes right behind it.
  const std::string title = "CARTPACK TEST ROM    ";
  std::copy(title.begin(), title.end(), image.begin() + 0x7fc0);
  image[0x7fc0 + 0x15] = 0x20;
  image[0x7fc0 + 0x3c] = 0x00;
  image[0x7fc0 + 0x3d] = 0x80;
  write_file(folder / "rom.bin", image);
  write_text(folder / "script.txt", "encode_rampart 100 200 plain.bin");
  struct patch_case {
    int signal;
    bool earlier;  // a patch of that name from an earlier run
  };
  const patch_case cases[] = {{SIGTERM, false}, {SIGTERM, true}, {SIGINT, true}};
  for (const patch_case& c : cases) {
    // wine lets SIGTERM end the process (Windows has no such signal): there only Ctrl-C is sent.
    if (tool_under_wine() && c.signal != SIGINT) continue;
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.earlier ? ", an earlier patch" : ""));
    // Each case decides anew whether an earlier patch exists.
    fs::remove(folder / "hack.bps");
    if (c.earlier) write_file(folder / "hack.bps", from_hex("00"));
    bool in_time = false;
    const signalled_run result = run_stopped_in_the_patch(folder, c.signal, in_time);
    // If the stop came too late, the signals did not hit the patch being made and the checks below
    // would prove nothing, so the test ends here.
    ASSERT_TRUE(in_time) << "the tool did not stop while it made the patch:\n" << result.err;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "plain.bin: 100 ==> 105 || 200\n");
    // The checksum line comes first and its value depends on the noise, so the comparison starts
    // behind its line feed.
    const std::size_t checksum_line = result.err.find('\n') + 1;
    EXPECT_EQ(result.err.substr(checksum_line),
              std::string("Error: interrupted by ") + (c.signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                  " while writing the patch hack.bps; no patch written" +
                  (c.earlier ? ", the earlier hack.bps is kept" : "") + "\nProblem: Check error log!\n");
    EXPECT_EQ(fs::exists(folder / "hack.bps"), c.earlier);
    if (c.earlier) {
      EXPECT_EQ(read_file(folder / "hack.bps"), from_hex("00"));
    }
    // The report line says that a block went to 100, yet rom.bin must hold its old bytes once the
    // patch is given up. The next case relies on that, since the image is written only once.
    EXPECT_EQ(read_file(folder / "rom.bin"), image);
    std::vector<std::string> left = {"plain.bin", "rom.bin", "script.txt"};
    // The list must be sorted as names_in sorts it, and hack.bps comes before plain.bin.
    if (c.earlier) left.insert(left.begin(), "hack.bps");
    EXPECT_EQ(names_in(folder), left);
  }
}

TEST_F(Shown, NamesAndWordsCannotDriveTheTerminal) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  // The words hold escape sequences, a bell, a backslash, the byte ff, which is never valid in
  // UTF-8, and the valid pair c3 a9. Each shows a different rule in the messages below.
  const tool_run result = run(
      "x\x1b]0;PWNED\x07\x1b[2J decode_rampart 0 no\x1b[1Adir/a.bin decode_rampart 0 back\\slash/\xff\xc3\xa9.bin "
      "encode_rampart 0 1 p\x01.bin");
  EXPECT_EQ(result.exit_status, 1);
  // Control bytes and the invalid ff appear as \x and two digits, and the valid pair stays as it
  // is. A backslash from the script is doubled, so it cannot be mistaken for the start of such an
  // escape.
  EXPECT_EQ(result.err,
            "Error: Unknown command\n  word: x\\x1b]0;PWNED\\x07\\x1b[2J (line 1)\n"
            "Error: decode_rampart at 0: cannot create no\\x1b[1Adir/a.bin: No such file or directory; nothing "
            "decoded\n"
            "Error: decode_rampart at 0: cannot create back\\\\slash/\\xff\xc3\xa9.bin: No such file or directory; "
            "nothing decoded\n"
            "Error: encode_rampart at 0: cannot open p\\x01.bin: No such file or directory; nothing written\n"
            "Problem: Check error log!\n");
  expect_untouched();

  // Report lines keep the script's bytes but for control bytes.
  write_file(folder / "p\x01\xff.bin", plain_abbb);
  const tool_run report = run("encode_rampart 0 1 p\x01\xff.bin");
  // Here ff passes through unchanged while 01 is still escaped, unlike in the error messages,
  // where both are.
  EXPECT_EQ(report.out, "p\\x01\xff.bin: 0 ==> 5 || 1" + overflow + "\n");
  // Escaping changes only what is shown: the side file on disk carries the real bytes of the name.
  EXPECT_EQ(read_file(folder / "p\x01\xff.bin.enc"), stream_abbb);
}

TEST_F(Shown, SwappedArgumentsPrintNoByteOfTheImage) {
  if (tool_under_wine()) GTEST_SKIP() << "POSIX descriptors, signals, limits and names: the Linux build's case";
  // The tool gets copies, so the examples in the source folder cannot be changed by the run.
  fs::copy_file(fs::path(CARTPACK_SOURCE_DIR) / "examples" / "demo.rom", folder / "demo.rom");
  fs::copy_file(fs::path(CARTPACK_SOURCE_DIR) / "examples" / "demo.txt", folder / "demo.txt");
  const std::vector<std::uint8_t> rom = read_file(folder / "demo.rom");
  // The text file stands in the image's place and the binary in the script's, so the words of the
  // script are arbitrary bytes.
  const tool_run result = run_tool(folder, {"demo.txt", "demo.rom"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(result.err.empty());
  // No control byte but the line feeds; well-formed UTF-8 in the image's bytes may show as it is.
  const std::string shown = result.err + result.out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f)) << "byte " << int{byte} << " at " << i;
    // In UTF-8 the control characters 80 to 9f are written as c2 and that byte, and some terminals
    // obey them. So c2 9b must not appear, while c2 a9 is an ordinary character.
    if (byte == 0xc2 && i + 1 < shown.size()) {
      ASSERT_GT(static_cast<unsigned char>(shown[i + 1]), 0x9f) << "C1 at " << i;
    }
  }
  // The binary was read as a script in this run and must come out of it unchanged.
  EXPECT_EQ(read_file(folder / "demo.rom"), rom);
}

}  // namespace
}  // namespace cartpack::test
