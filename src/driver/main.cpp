// main: the argument checks and their notices, opening the ROM image and the script,
// running it, the final warning, and the exit status (0 clean, 1 a problem was
// reported, 2 the run could not start).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "codecs/format_table.h"
#include "driver/buffers.h"
#include "driver/notice.h"
#include "driver/script.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int exit_clean = 0;
constexpr int exit_problem = 1;
constexpr int exit_not_started = 2;

void print_usage() {
  std::fputs(
      "usage: cartpack ROM_IMAGE SCRIPT\n"
      "\n"
      "Runs the commands of SCRIPT on ROM_IMAGE, which is changed in place by encode\n"
      "commands whose block fits. A SCRIPT of - is read from standard input.\n"
      "All numbers are hexadecimal, all offsets are file offsets.\n"
      "\n"
      "  decode[_FORMAT] OFFSET OUTPUT_FILE       decode the block at OFFSET into OUTPUT_FILE\n"
      "  encode[_FORMAT] OFFSET LIMIT INPUT_FILE  encode INPUT_FILE at OFFSET if it ends by LIMIT,\n"
      "                                           else into INPUT_FILE.enc\n"
      "  scan_sprite                              print a decode_nametable line for every call\n"
      "                                           of the nametable decompressor in the image\n"
      "\nFORMAT:",
      stdout);
  for (const cartpack::codec_format& format : cartpack::codec_formats()) {
    if (format.name != "default") std::printf(" %.*s", static_cast<int>(format.name.size()), format.name.data());
  }
  std::fputs(
      " (decode and encode alone: the default format)\n"
      "\n"
      "Exit status: 0 every command ran cleanly, 1 a problem was reported, 2 could not start.\n",
      stdout);
}

void show_file_notice(const char* text, const char* path) {
  char detail[512];
  std::snprintf(detail, sizeof detail, "%s: %s", path, std::strerror(errno));
  cartpack::show_notice("Notice", text, detail);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cartpack;

#ifdef _WIN32
  // Every byte as on Linux: report lines end in a single line feed, and a script read
  // from standard input is not cut short at a Ctrl-Z or stripped of its carriage returns.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif

  if (argc >= 2) {
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
      print_usage();
      return exit_clean;
    }
    if (first == "--version") {
      std::puts("cartpack " CARTPACK_VERSION);
      return exit_clean;
    }
  }

  if (argc < 2) {
    show_notice("Notice", "Enter rom file");
    return exit_not_started;
  }
  errno = 0;
  rom_file = std::fopen(argv[1], "rb+");
  if (rom_file == nullptr) {
    show_file_notice("Rom not found", argv[1]);
    return exit_not_started;
  }
  rom_path = argv[1];
  if (argc < 3) {
    show_notice("Notice", "Enter Script file");
    return exit_not_started;
  }
  const bool from_stdin = std::string_view(argv[2]) == "-";
  errno = 0;
  std::FILE* const script = from_stdin ? stdin : std::fopen(argv[2], "rb");
  if (script == nullptr) {
    show_file_notice("Script not found", argv[2]);
    return exit_not_started;
  }

  run_script(script);

  // What the jobs left buffered reaches the image now, so a full disk is still
  // reported before the final warning.
  errno = 0;
  if (std::fflush(rom_file) != 0) {
    report_error("cannot write %s: %s; the image may be only partly written", rom_path, std::strerror(errno));
    problem_flag = 1;
  }
  if (problem_flag != 0) show_notice("Problem", "Check error log!");
  errno = 0;
  if (std::fclose(rom_file) != 0) {
    report_error("cannot close %s: %s", rom_path, std::strerror(errno));
    problem_flag = 1;
  }
  if (std::fflush(stdout) != 0) problem_flag = 1;
  return problem_flag != 0 || command_error ? exit_problem : exit_clean;
}
