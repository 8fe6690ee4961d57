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
      "Options may stand anywhere before --; after --, every word is a name.\n"
      "\n"
      "  --optimal        encodes write the shortest stream the format allows, which fits\n"
      "                   where the original compressor's may not (the block then differs\n"
      "                   from the original's, byte for byte)\n"
      "  --dry-run        run every command and print its lines, but write nothing: not\n"
      "                   the image, no decoded file, no side file, no patch (later\n"
      "                   commands see the blocks earlier ones would have written)\n"
      "  --fix-checksum   after the script, when it changed the image, write the\n"
      "                   cartridge header's checksum and its complement\n"
      "  --patch OUT.ips|OUT.bps\n"
      "                   leave the image as it is and write this IPS or BPS patch from\n"
      "                   the image to what the script made of it\n"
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

// The working copy of runs that write nothing into the image: read whole into memory
// when a patch is to be made from it.
bool start_working_copy(bool for_patch) {
  using namespace cartpack;
  switch (load_working_copy(for_patch)) {
    case load_status::loaded:
      return true;
    case load_status::too_large:
      report_error("%s is larger than %x bytes, the most a --patch run takes; nothing ran", rom_path,
                   static_cast<unsigned>(working_image_limit));
      return false;
    case load_status::read_failed:
      report_error("cannot read %s: %s; nothing ran", rom_path, std::strerror(errno != 0 ? errno : EIO));
      return false;
  }
  return false;
}

// What the command line asked for (dry_run and optimal_encoding are globals the jobs read).
struct run_options {
  bool help = false;
  bool version = false;
  bool fix_checksum = false;
  const char* patch_path = nullptr;
  cartpack::patch_kind patch = cartpack::patch_kind::bps;
  const char* image = nullptr;
  const char* script = nullptr;
  char extra_words[2048] = "";  // names past the script, which have no place
};

// Adds a word past the script to the list of those that have no place.
void note_extra_word(run_options& options, const char* word) {
  const std::size_t used = std::strlen(options.extra_words);
  if (used >= sizeof options.extra_words - 1) return;
  std::snprintf(options.extra_words + used, sizeof options.extra_words - used, "%s%s", used > 0 ? " " : "", word);
}

// Reads the options wherever they stand before "--" and the two names (the image, then
// the script) among them; after "--" every word is a name, and "-" alone is the script
// read from standard input. False after an error line: the run does not start.
bool read_command_line(int argc, char** argv, run_options& options) {
  using namespace cartpack;
  bool options_end = false;
  int names = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!options_end && word == "--") {
      options_end = true;
      continue;
    }
    if (options_end || word.size() < 2 || word[0] != '-') {
      if (names == 0) options.image = argv[i];
      if (names == 1) options.script = argv[i];
      if (names >= 2) note_extra_word(options, argv[i]);
      ++names;
      continue;
    }
    if (word == "--help" || word == "-h") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "--dry-run") {
      dry_run = true;
    } else if (word == "--optimal") {
      optimal_encoding = true;
    } else if (word == "--fix-checksum") {
      options.fix_checksum = true;
    } else if (word == "--patch" || word.starts_with("--patch=")) {
      const char* path = nullptr;
      if (word != "--patch") {
        path = argv[i] + 8;
      } else if (i + 1 < argc) {
        path = argv[++i];
      }
      if (path == nullptr || *path == '\0') {
        report_error("--patch needs the name of the patch to write (OUT.ips or OUT.bps); nothing ran");
        return false;
      }
      if (options.patch_path != nullptr && std::strcmp(options.patch_path, path) != 0) {
        report_error("--patch is given twice, as %s and as %s; only one patch is written, so nothing ran",
                     options.patch_path, path);
        return false;
      }
      options.patch_path = path;
      if (!patch_kind_of(options.patch_path, options.patch)) {
        report_error("--patch %s: the name must end in .ips or .bps, the kind of patch to write; nothing ran",
                     options.patch_path);
        return false;
      }
    } else {
      report_error("unknown option %s (cartpack --help lists the options; -- ends them, for a name that begins "
                   "with -); nothing ran",
                   argv[i]);
      return false;
    }
  }
  if (names > 2 && !options.help && !options.version) {
    report_error("only an image and a script are taken; these words have no place: %s; nothing ran",
                 options.extra_words);
    return false;
  }
  return true;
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
  // Report lines redirected to a file must not be overwritten by an output that is it.
  if (!standard_closed[1] && is_regular_file(1)) standard_output_identity = identify_descriptor(1);
  if (!standard_closed[2] && is_regular_file(2)) standard_error_identity = identify_descriptor(2);

#ifdef _WIN32
  // Every byte as on Linux: report lines end in a single line feed, and a script read
  // from standard input is not cut short at a Ctrl-Z or stripped of its carriage returns.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // Every name as the user typed it, in UTF-8, whatever the system's code page.
  int bad_argument = 0;
  if (!read_utf8_arguments(argc, argv, bad_argument)) {
    report_error("argument %d, %s, holds half of a UTF-16 surrogate pair: it is no Unicode text and names no file "
                 "this tool can open; nothing ran",
                 bad_argument, argv[bad_argument]);
    return exit_not_started;
  }

  run_options options;
  if (!read_command_line(argc, argv, options)) return exit_not_started;
  if (options.help) {
    print_usage();
    return finish_plain_output(standard_closed[1]);
  }
  if (options.version) {
    std::puts("cartpack " CARTPACK_VERSION);
    return finish_plain_output(standard_closed[1]);
  }
  if (options.image == nullptr) {
    show_notice("Notice", "Enter rom file", "cartpack --help lists the usage");
    return exit_not_started;
  }
  errno = 0;
  // A run that writes nothing into the image opens it for reading only.
  const bool leaves_image_alone = dry_run || options.patch_path != nullptr;
  rom_file = leaves_image_alone ? open_image_to_read(options.image) : open_image(options.image);
  if (rom_file >= 0 && dry_run && options.patch_path == nullptr) {
    // A dry run stands for the run that writes the image, which opens it for writing:
    // one it could not open is the same notice here, though nothing is written.
    const int writable = open_image(options.image);
    if (writable < 0) {
      const int reason = errno;
      close_file(rom_file);
      rom_file = -1;
      errno = reason;
    } else {
      close_file(writable);
    }
  }
  if (rom_file < 0) {
    show_file_notice("Rom not found", options.image, std::strerror(errno));
    return exit_not_started;
  }
  // Encodes must land in a file that keeps them: a device, a pipe or a folder is no image.
  if (!is_regular_file(rom_file)) {
#ifdef _WIN32
    show_file_notice("Rom not found", options.image, "not a disk file");
#else
    show_file_notice("Rom not found", options.image, "not a regular file");
#endif
    close_file(rom_file);
    return exit_not_started;
  }
  rom_path = options.image;
  rom_identity = identify_descriptor(rom_file);
  if (leaves_image_alone && !start_working_copy(options.patch_path != nullptr)) {
    close_file(rom_file);
    return exit_not_started;
  }
  if (options.script == nullptr) {
    show_notice("Notice", "Enter Script file");
    return exit_not_started;
  }
  script_path = options.script;
  const bool from_stdin = std::string_view(options.script) == "-";
  if (from_stdin && standard_closed[0]) {
    report_error("standard input is closed, so the script - is empty; no command ran");
    close_file(rom_file);
    return exit_problem;
  }
  errno = 0;
  std::FILE* const script = from_stdin ? stdin : open_to_read(options.script);
  if (script == nullptr) {
    show_file_notice("Script not found", options.script, std::strerror(errno));
    return exit_not_started;
  }
  script_identity = identify_descriptor(fileno(script));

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
  const bool failed = problem_flag != 0 || command_error || report_lines_lost();
  return failed ? exit_problem : exit_clean;
}
