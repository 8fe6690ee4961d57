// main: the argument checks and their notices, opening the ROM image and the script,
// running it, and the end of the run: the final warning and the exit status (0 clean,
// 1 a problem was reported, 2 the run could not start), both read from the run's report.
// The run's buffers are the one static object of the tool.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cartpack/format_table.h"
#include "driver/addresses.h"
#include "driver/file_io.h"
#include "driver/finish_run.h"
#include "driver/image.h"
#include "driver/notice.h"
#include "driver/run.h"
#include "driver/script.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using cartpack::run_state;

constexpr int exit_clean = 0;
constexpr int exit_problem = 1;
constexpr int exit_not_started = 2;

void print_usage() {
  std::fputs(
      "usage: cartpack [OPTIONS] ROM_IMAGE SCRIPT\n"
      "\n"
      "Runs the commands of SCRIPT on ROM_IMAGE, which is changed in place by encode\n"
      "commands whose block fits. A SCRIPT of - is read from standard input.\n"
      "All numbers are hexadecimal; an offset or a limit is a file offset, or a SNES or\n"
      "Game Boy address when it has a colon or a $ (see --map); in a GBA image a number\n"
      "08000000-0DFFFFFF is a ROM address. A # word where a command stands is a comment\n"
      "to the end of its line.\n"
      "Options may stand anywhere before --; after --, every word is a name.\n"
      "\n"
      "  --optimal        encodes write the shortest stream the format allows, which fits\n"
      "                   where the original compressor's may not (the block then differs\n"
      "                   from the original's, byte for byte); lz1, lz2, lz3, lz5 and hal\n"
      "                   have no original compressor to match and always write it\n"
      "  --dry-run        run every command and print its lines, but write nothing: not\n"
      "                   the image, no decoded file, no side file, no patch (later\n"
      "                   commands see the blocks earlier ones would have written)\n"
      "  --fix-checksum   after the script, when it changed the image, write the\n"
      "                   cartridge header's checksum and its complement (a Game Boy\n"
      "                   image, told by its boot logo or --map gb: both its checksums;\n"
      "                   a GBA image, told by its header or --map gba: the complement\n"
      "                   check at 0BD)\n"
      "  --patch OUT.ips|OUT.bps\n"
      "                   leave the image as it is and write this IPS or BPS patch from\n"
      "                   the image to what the script made of it\n"
      "  --map lorom|hirom|exlorom|exhirom|gb|gba\n"
      "                   the memory map SNES and Game Boy addresses (C0:8000, $C08000,\n"
      "                   01:4000) are read by, or gba: numbers 08000000-0DFFFFFF are ROM\n"
      "                   addresses (offset & 1FFFFFF; as a limit, 0A000000 is 2000000);\n"
      "                   without it, the image's own header names it\n"
      "  --copier-header, --no-copier-header\n"
      "                   the image does or does not start with a 512-byte copier header,\n"
      "                   which addresses count past (without either: when its size is\n"
      "                   whole 32 KiB banks plus 512 bytes); the scan then reads each\n"
      "                   call's bank and address by the map (with --map too)\n"
      "  --addresses snes report and scan lines print the address that reads each offset\n"
      "                   ($C0:8000: LoROM banks 80-FF, HiROM C0-FF, Game Boy nn:4000),\n"
      "                   an offset no address reads in hex; file names keep hex offsets\n"
      "  --addresses gba  in a GBA image, report lines print ROM addresses (08123456)\n"
      "\n"
      "  decode[_FORMAT] OFFSET OUTPUT_FILE       decode the block at OFFSET into OUTPUT_FILE\n"
      "  encode[_FORMAT] OFFSET LIMIT INPUT_FILE  encode INPUT_FILE at OFFSET if it ends by LIMIT,\n"
      "                                           else into INPUT_FILE.enc\n"
      "  scan_sprite                              print a decode_nametable line for every call\n"
      "                                           of the nametable decompressor in the image\n"
      "  scan_gba_lz77, scan_gba_rl               print a decode line for every GBA stream a ROM\n"
      "                                           pointer reaches, its pointers after a #\n"
      "\nFORMAT:",
      stdout);
  // The names, then the note, in lines of at most 79 columns.
  std::size_t column = 7;
  const auto put_word = [&column](std::string_view word) {
    if (column + 1 + word.size() > 79) {
      std::fputs("\n       ", stdout);
      column = 7;
    }
    std::printf(" %.*s", static_cast<int>(word.size()), word.data());
    column += 1 + word.size();
  };
  for (const cartpack::codec_format& format : cartpack::codec_formats()) {
    if (format.name != "default") put_word(format.name);
  }
  for (const std::string_view word : {"(decode", "and", "encode", "alone:", "the", "default", "format)"}) put_word(word);
  std::fputs(
      "\n"
      "\n"
      "Exit status: 0 every command ran cleanly, 1 a problem was reported, 2 could not start.\n",
      stdout);
}

void show_file_notice(run_state& run, const char* text, const char* path, const char* reason) {
  char detail[4096 + 64];
  std::snprintf(detail, sizeof detail, "%s: %s", path, reason);
  cartpack::show_notice(run, "Notice", text, detail);
}

// --help and --version: their text must reach standard output, or the report says it did not.
void finish_plain_output(run_state& run) {
  const bool standard_output_closed = run.console.out_closed;
  errno = 0;
  if (!standard_output_closed && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return;
  cartpack::report_error(run, "cannot write to standard output: %s",
                         standard_output_closed ? "it is closed" : std::strerror(errno != 0 ? errno : EIO));
  run.report.output_failed = true;
}

// The working copy of runs that write nothing into the image: read whole into memory
// when a patch is to be made from it.
bool start_working_copy(run_state& run) {
  using namespace cartpack;
  switch (load_working_copy(run, run.settings.patch_path != nullptr)) {
    case load_status::loaded:
      return true;
    case load_status::too_large:
      report_error(run, "%s is larger than %x bytes, the most a --patch run takes; nothing ran", run.image.rom_path,
                   static_cast<unsigned>(working_image_limit));
      return false;
    case load_status::read_failed:
      report_error(run, "cannot read %s: %s; nothing ran", run.image.rom_path,
                   std::strerror(errno != 0 ? errno : EIO));
      return false;
  }
  return false;
}

// What the command line holds: the run's settings, the two names, and what stops the run
// before it starts.
struct command_line {
  cartpack::run_settings settings;
  bool help = false;
  bool version = false;
  const char* image = nullptr;
  const char* script = nullptr;
  char extra_words[2048] = "";  // names past the script, which have no place
};

// Adds a word past the script to the list of those that have no place.
void note_extra_word(command_line& line, const char* word) {
  const std::size_t used = std::strlen(line.extra_words);
  if (used >= sizeof line.extra_words - 1) return;
  std::snprintf(line.extra_words + used, sizeof line.extra_words - used, "%s%s", used > 0 ? " " : "", word);
}

// Reads the options wherever they stand before "--" and the two names (the image, then
// the script) among them; after "--" every word is a name, and "-" alone is the script
// read from standard input. False after an error line: the run does not start.
bool read_command_line(run_state& run, int argc, char** argv, command_line& line) {
  using namespace cartpack;
  run_settings& settings = line.settings;
  bool options_end = false;
  int names = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!options_end && word == "--") {
      options_end = true;
      continue;
    }
    if (options_end || word.size() < 2 || word[0] != '-') {
      if (names == 0) line.image = argv[i];
      if (names == 1) line.script = argv[i];
      if (names >= 2) note_extra_word(line, argv[i]);
      ++names;
      continue;
    }
    if (word == "--help" || word == "-h") {
      line.help = true;
    } else if (word == "--version") {
      line.version = true;
    } else if (word == "--dry-run") {
      settings.dry_run = true;
    } else if (word == "--optimal") {
      settings.optimal = true;
    } else if (word == "--fix-checksum") {
      settings.fix_checksum = true;
    } else if (word == "--copier-header" || word == "--no-copier-header") {
      const copier_choice choice = word == "--copier-header" ? copier_choice::present : copier_choice::absent;
      if (settings.copier != copier_choice::by_size && settings.copier != choice) {
        report_error(run, "--copier-header and --no-copier-header are both given; nothing ran");
        return false;
      }
      settings.copier = choice;
    } else if (word == "--map" || word.starts_with("--map=") || word == "--addresses" ||
               word.starts_with("--addresses=")) {
      const bool map = word.starts_with("--map");
      const std::size_t name_length = map ? 5 : 11;
      const char* value = nullptr;
      if (word.size() > name_length) {
        value = argv[i] + name_length + 1;
      } else if (i + 1 < argc) {
        value = argv[++i];
      }
      const std::string_view given = value != nullptr ? value : "";
      address_map mapping = address_map::lorom;
      if (map && !parse_address_map(given, mapping)) {
        report_error(run, "--map needs one of %.*s, met \"%s\"; nothing ran",
                     static_cast<int>(address_map_words.size()), address_map_words.data(), value != nullptr ? value : "");
        return false;
      }
      if (map && settings.map_given && settings.mapping != mapping) {
        report_error(run, "--map is given twice, as two maps; nothing ran");
        return false;
      }
      if (!map && given != "snes" && given != "gba") {
        report_error(run, "--addresses takes snes or gba, met \"%s\"; nothing ran", value != nullptr ? value : "");
        return false;
      }
      if (map) {
        settings.map_given = true;
        settings.mapping = mapping;
      } else if (given == "gba") {
        settings.gba_addresses = true;
      } else {
        settings.snes_addresses = true;
      }
    } else if (word == "--patch" || word.starts_with("--patch=")) {
      const char* path = nullptr;
      if (word != "--patch") {
        path = argv[i] + 8;
      } else if (i + 1 < argc) {
        path = argv[++i];
      }
      if (path == nullptr || *path == '\0') {
        report_error(run, "--patch needs the name of the patch to write (OUT.ips or OUT.bps); nothing ran");
        return false;
      }
      if (settings.patch_path != nullptr && std::strcmp(settings.patch_path, path) != 0) {
        report_error(run, "--patch is given twice, as %s and as %s; only one patch is written, so nothing ran",
                     settings.patch_path, path);
        return false;
      }
      settings.patch_path = path;
      if (!patch_kind_of(settings.patch_path, settings.patch)) {
        report_error(run, "--patch %s: the name must end in .ips or .bps, the kind of patch to write; nothing ran",
                     settings.patch_path);
        return false;
      }
    } else {
      report_error(run,
                   "unknown option %s (cartpack --help lists the options; -- ends them, for a name that begins "
                   "with -); nothing ran",
                   argv[i]);
      return false;
    }
  }
  if (names > 2 && !line.help && !line.version) {
    report_error(run, "only an image and a script are taken; these words have no place: %s; nothing ran",
                 line.extra_words);
    return false;
  }
  return true;
}

// The notice a run ends with, when the report holds a problem the error lines tell of: a
// job, a malformed command, a step after the script, or the run stopping before its end.
// A word that names no command has a notice of its own; lost report lines and a failed
// close only set the status.
bool shows_problem_notice(const cartpack::run_report& report) {
  return report.job_failed || report.command_malformed || report.past_model_bound || report.script_read_failed ||
         report.interrupted || report.step_failed;
}

// The end of every run whose script was opened: the last notice and the image closed.
void end_run(run_state& run) {
  using namespace cartpack;
  if (shows_problem_notice(run.report)) show_notice(run, "Problem", "Check error log!");
  errno = 0;
  if (!close_file(run.image.rom_file)) {
    report_error(run, "cannot close %s: %s", run.image.rom_path, std::strerror(errno != 0 ? errno : EIO));
    run.report.image_not_closed = true;
  }
}

// The exit status of a run, from its report alone.
int exit_status(const cartpack::run_report& report) {
  if (report.not_started) return exit_not_started;
  const bool failed = shows_problem_notice(report) || report.word_unknown || report.lines_lost ||
                      report.image_not_closed || report.output_failed;
  return failed ? exit_problem : exit_clean;
}

// The whole run, from the command line to the image closed; what it met is in its report.
void run_command_line(run_state& run, int argc, char** argv) {
  using namespace cartpack;
  // Before anything is opened: a standard descriptor that is not open would otherwise be
  // taken by the image, and every notice or report line would be written into it.
  bool standard_closed[3] = {false, false, false};
  open_missing_standard_descriptors(standard_closed);
  run.console.out_closed = standard_closed[1];
  install_signal_handlers();
  // Report lines redirected to a file must not be overwritten by an output that is it.
  if (!standard_closed[1] && is_regular_file(1)) run.standard_output_identity = identify_descriptor(1);
  if (!standard_closed[2] && is_regular_file(2)) run.standard_error_identity = identify_descriptor(2);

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
    report_error(run, "argument %d, %s, holds half of a UTF-16 surrogate pair: it is no Unicode text and names no file "
                 "this tool can open; nothing ran",
                 bad_argument, argv[bad_argument]);
    run.report.not_started = true;
    return;
  }

  command_line line;
  if (!read_command_line(run, argc, argv, line)) {
    run.report.not_started = true;
    return;
  }
  if (line.help) {
    print_usage();
    finish_plain_output(run);
    return;
  }
  if (line.version) {
    std::puts("cartpack " CARTPACK_VERSION);
    finish_plain_output(run);
    return;
  }
  run.settings = line.settings;
  const run_settings& settings = run.settings;
  image_state& image = run.image;
  if (line.image == nullptr) {
    show_notice(run, "Notice", "Enter rom file", "cartpack --help lists the usage");
    run.report.not_started = true;
    return;
  }
  errno = 0;
  // A run that writes nothing into the image opens it for reading only.
  const bool leaves_image_alone = settings.dry_run || settings.patch_path != nullptr;
  image.rom_file = leaves_image_alone ? open_image_to_read(line.image) : open_image(line.image);
  if (image.rom_file >= 0 && settings.dry_run && settings.patch_path == nullptr) {
    // A dry run stands for the run that writes the image, which opens it for writing:
    // one it could not open is the same notice here, though nothing is written.
    const int writable = open_image(line.image);
    if (writable < 0) {
      const int reason = errno;
      close_file(image.rom_file);
      image.rom_file = -1;
      errno = reason;
    } else {
      close_file(writable);
    }
  }
  if (image.rom_file < 0) {
    show_file_notice(run, "Rom not found", line.image, std::strerror(errno));
    run.report.not_started = true;
    return;
  }
  // Encodes must land in a file that keeps them: a device, a pipe or a folder is no image.
  if (!is_regular_file(image.rom_file)) {
#ifdef _WIN32
    show_file_notice(run, "Rom not found", line.image, "not a disk file");
#else
    show_file_notice(run, "Rom not found", line.image, "not a regular file");
#endif
    close_file(image.rom_file);
    run.report.not_started = true;
    return;
  }
  image.rom_path = line.image;
  image.rom_identity = identify_descriptor(image.rom_file);
  if (leaves_image_alone && !start_working_copy(run)) {
    close_file(image.rom_file);
    run.report.not_started = true;
    return;
  }
  if (line.script == nullptr) {
    show_notice(run, "Notice", "Enter Script file");
    run.report.not_started = true;
    return;
  }
  run.script.path = line.script;
  const bool from_stdin = std::string_view(line.script) == "-";
  if (from_stdin && standard_closed[0]) {
    report_error(run, "standard input is closed, so the script - is empty; no command ran");
    close_file(image.rom_file);
    run.report.script_read_failed = true;
    return;
  }
  errno = 0;
  std::FILE* const script = from_stdin ? stdin : open_to_read(line.script);
  if (script == nullptr) {
    show_file_notice(run, "Script not found", line.script, std::strerror(errno));
    run.report.not_started = true;
    return;
  }
  run.script.identity = identify_descriptor(fileno(script));

  record_starting_size(run);
  settle_address_map(run);
  if (settings.snes_addresses && settings.gba_addresses) {
    report_error(run, "--addresses snes and --addresses gba are both given; nothing ran");
    close_file(image.rom_file);
    if (!from_stdin) std::fclose(script);
    run.report.not_started = true;
    return;
  }
  if (settings.gba_addresses && !gba_map(run)) {
    report_error(run, "--addresses gba: %s is not read as a GBA image (no GBA header at its start, or --map names "
                 "another map); name it with --map gba; nothing ran", run.image.rom_path);
    close_file(image.rom_file);
    if (!from_stdin) std::fclose(script);
    run.report.not_started = true;
    return;
  }
  if (settings.snes_addresses && gba_map(run)) {
    report_error(run, "--addresses snes: %s is read as a GBA image, whose addresses have no bank; use --addresses gba; "
                 "nothing ran", run.image.rom_path);
    close_file(image.rom_file);
    if (!from_stdin) std::fclose(script);
    run.report.not_started = true;
    return;
  }
  if (settings.snes_addresses && !run.addresses.known) {
    char why[512];
    describe_unknown_map(run, why);
    report_error(run, "--addresses snes: the image's map is not known: %s; name it with --map %.*s; nothing ran", why,
                 static_cast<int>(bank_map_words.size()), bank_map_words.data());
    close_file(image.rom_file);
    if (!from_stdin) std::fclose(script);
    run.report.not_started = true;
    return;
  }
  const script_outcome outcome = run_script(run, script);
  if (outcome == script_outcome::unreadable) {
    close_file(image.rom_file);
    run.report.not_started = true;
    return;
  }

  // Neither is made for a script that did not run to its end.
  finish_state finished{};
  if (outcome == script_outcome::finished && !finish_script(run, finished)) run.report.step_failed = true;
  // The blocks written reach the disk itself before the run says it is done.
  if (!flush_image(run, finished)) run.report.step_failed = true;
  if (outcome == script_outcome::finished && !report_late_stop(run, finished)) run.report.interrupted = true;
  end_run(run);
}

}  // namespace

int main(int argc, char** argv) {
  static cartpack::run_buffers buffers;
  cartpack::run_state run{buffers};
  run_command_line(run, argc, argv);
  return exit_status(run.report);
}
