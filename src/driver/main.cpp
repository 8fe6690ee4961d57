// main: the argument checks and their notices, opening the ROM image and the script,
// running it, the final warning, and the exit status (0 clean, 1 a problem was
// reported, 2 the run could not start).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "codecs/format_table.h"
#include "driver/buffers.h"
#include "driver/file_io.h"
#include "driver/finish_run.h"
#include "driver/image.h"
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
      "usage: cartpack [OPTIONS] ROM_IMAGE SCRIPT\n"
      "\n"
      "Runs the commands of SCRIPT on ROM_IMAGE, which is changed in place by encode\n"
      "commands whose block fits. A SCRIPT of - is read from standard input.\n"
      "All numbers are hexadecimal, all offsets are file offsets.\n"
      "\n"
      "  --optimal        encodes write the shortest stream the format allows, which fits\n"
      "                   where the original compressor's may not (the block then differs\n"
      "                   from the original's, byte for byte)\n"
      "  --dry-run        run every command and print its lines, but write nothing: not\n"
      "                   the image, no decoded file, no side file, no patch (later\n"
      "                   commands see the blocks earlier ones would have written)\n"
      "  --fix-checksum   after the script, when it changed the image, write the\n"
      "                   cartridge header's checksum and its complement\n"
      "  --patch OUT      leave the image as it is and write OUT.ips or OUT.bps, the patch\n"
      "                   from the image to what the script made of it\n"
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

void show_file_notice(const char* text, const char* path, const char* reason) {
  char detail[4096 + 64];
  std::snprintf(detail, sizeof detail, "%s: %s", path, reason);
  cartpack::show_notice("Notice", text, detail);
}

// --help and --version: their text must reach standard output, or the status says it did not.
int finish_plain_output(bool standard_output_closed) {
  errno = 0;
  if (!standard_output_closed && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return exit_clean;
  cartpack::report_error("cannot write to standard output: %s",
                         standard_output_closed ? "it is closed" : std::strerror(errno != 0 ? errno : EIO));
  return exit_problem;
}

// Names every argument after the script: they are not run, and the exit status says so.
void report_extra_arguments(int argc, char** argv) {
  char names[2048] = "";
  std::size_t used = 0;
  for (int i = 3; i < argc && used < sizeof names - 1; ++i) {
    const int written = std::snprintf(names + used, sizeof names - used, "%s%s", i > 3 ? " " : "", argv[i]);
    if (written < 0) break;
    used = std::min(sizeof names - 1, used + static_cast<std::size_t>(written));
  }
  cartpack::report_error("only one script runs; these arguments after it were not run: %s", names);
}

// The image read whole into memory, for runs that write nothing into it.
bool start_working_copy() {
  using namespace cartpack;
  switch (load_working_copy()) {
    case load_status::loaded:
      return true;
    case load_status::too_large:
      report_error("%s is larger than %x bytes, the most a --patch or --dry-run run takes; nothing ran", rom_path,
                   static_cast<unsigned>(working_image_limit));
      return false;
    case load_status::read_failed:
      report_error("cannot read %s: %s; nothing ran", rom_path, std::strerror(errno != 0 ? errno : EIO));
      return false;
  }
  return false;
}

// What the options before the image asked for (dry_run and optimal_encoding are globals
// the jobs read).
struct run_options {
  bool fix_checksum = false;
  const char* patch_path = nullptr;
  cartpack::patch_kind patch = cartpack::patch_kind::bps;
};

// Reads the options before the image; without them the run is exactly the plain one.
// Returns the index of the first argument after them (the image), or -1 after an error
// line when an option is malformed.
int read_options(int argc, char** argv, run_options& options) {
  using namespace cartpack;
  int first = 1;
  for (; first < argc; ++first) {
    const std::string_view option = argv[first];
    if (option == "--") return first + 1;
    if (option == "--dry-run") {
      dry_run = true;
    } else if (option == "--optimal") {
      optimal_encoding = true;
    } else if (option == "--fix-checksum") {
      options.fix_checksum = true;
    } else if (option == "--patch") {
      if (first + 1 >= argc) {
        report_error("--patch needs the name of the patch to write (OUT.ips or OUT.bps); nothing ran");
        return -1;
      }
      options.patch_path = argv[++first];
      if (!patch_kind_of(options.patch_path, options.patch)) {
        report_error("--patch %s: the name must end in .ips or .bps, the kind of patch to write; nothing ran",
                     options.patch_path);
        return -1;
      }
    } else {
      break;  // anything else is the image's name, as it always was
    }
  }
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cartpack;

  // Before anything is opened: a standard descriptor that is not open would otherwise be
  // taken by the image, and every notice or report line would be written into it.
  bool standard_closed[3] = {false, false, false};
  open_missing_standard_descriptors(standard_closed);
  if (standard_closed[1]) mark_report_stream_closed();
  install_signal_handlers();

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
      return finish_plain_output(standard_closed[1]);
    }
    if (first == "--version") {
      std::puts("cartpack " CARTPACK_VERSION);
      return finish_plain_output(standard_closed[1]);
    }
  }

  run_options options;
  const int first = read_options(argc, argv, options);
  if (first < 0) return exit_not_started;
  // From here on argv[first] is the image and argv[first + 1] the script.
  argc -= first - 1;
  argv += first - 1;

  if (argc < 2) {
    show_notice("Notice", "Enter rom file");
    return exit_not_started;
  }
  errno = 0;
  // A run that writes nothing into the image opens it for reading only.
  const bool leaves_image_alone = dry_run || options.patch_path != nullptr;
  rom_file = leaves_image_alone ? open_image_to_read(argv[1]) : open_image(argv[1]);
  if (rom_file < 0) {
    show_file_notice("Rom not found", argv[1], std::strerror(errno));
    return exit_not_started;
  }
  // Encodes must land in a file that keeps them: a device, a pipe or a folder is no image.
  if (!is_regular_file(rom_file)) {
#ifdef _WIN32
    show_file_notice("Rom not found", argv[1], "not a disk file");
#else
    show_file_notice("Rom not found", argv[1], "not a regular file");
#endif
    close_file(rom_file);
    return exit_not_started;
  }
  rom_path = argv[1];
  rom_identity = identify_descriptor(rom_file);
  if (leaves_image_alone && !start_working_copy()) {
    close_file(rom_file);
    return exit_not_started;
  }
  if (argc < 3) {
    show_notice("Notice", "Enter Script file");
    return exit_not_started;
  }
  script_path = argv[2];
  const bool from_stdin = std::string_view(argv[2]) == "-";
  if (from_stdin && standard_closed[0]) {
    report_error("standard input is closed, so the script - is empty; no command ran");
    close_file(rom_file);
    return exit_problem;
  }
  errno = 0;
  std::FILE* const script = from_stdin ? stdin : open_to_read(argv[2]);
  if (script == nullptr) {
    show_file_notice("Script not found", argv[2], std::strerror(errno));
    return exit_not_started;
  }
  script_identity = identify_descriptor(fileno(script));
  const bool extra_arguments = argc > 3;
  if (extra_arguments) report_extra_arguments(argc, argv);

  record_starting_size();
  const script_outcome outcome = run_script(script);
  if (outcome == script_outcome::unreadable) {
    close_file(rom_file);
    return exit_not_started;
  }

  // Neither is made for a script that did not run to its end.
  const finish_request request{options.fix_checksum, options.patch_path, options.patch};
  finish_state finished{};
  if (outcome == script_outcome::finished && !finish_script(request, finished)) problem_flag = 1;
  // The blocks written reach the disk itself before the run says it is done.
  if (!flush_image(finished)) problem_flag = 1;
  if (outcome == script_outcome::finished && !report_late_stop(request, finished)) problem_flag = 1;
  if (problem_flag != 0) show_notice("Problem", "Check error log!");
  errno = 0;
  if (!close_file(rom_file)) {
    report_error("cannot close %s: %s", rom_path, std::strerror(errno != 0 ? errno : EIO));
    problem_flag = 1;
  }
  const bool failed = problem_flag != 0 || command_error || extra_arguments || report_lines_lost();
  return failed ? exit_problem : exit_clean;
}
