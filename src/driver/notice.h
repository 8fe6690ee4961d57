// What the tool says to its user: report lines on standard output, notices (a title and a
// text, as message boxes show them) and job errors as lines on standard error. The
// Windows build shows notices as message boxes unless CARTPACK_NOTICES=stderr. Every
// name and word that reaches a message or a report line passes through shown_text, so
// nothing a file or a script holds can drive the terminal.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

namespace cartpack {

struct run_state;

// Where the run's lines go.
struct console_state {
  std::FILE* out = stdout;  // report and scan lines
  std::FILE* err = stderr;  // notices and errors
  bool out_closed = false;  // standard output was not open when the run started
};

// Formatted text made safe to show: a message is at most two names as long as the system
// takes (4095 bytes: a --patch name, the image's) and its own words, and escaping at most
// quadruples it.
constexpr std::size_t message_text_size = 3 * 4096;
constexpr std::size_t shown_message_size = 4 * message_text_size + 1;

// Room for one line being written, and for a notice's detail; nothing is kept in them
// from one line to the next.
struct message_buffers {
  char shown[shown_message_size];
  char shown_detail[shown_message_size];
#ifdef _WIN32
  wchar_t wide_title[256];
  wchar_t wide_text[shown_message_size];
#endif
};

enum class shown_as {
  message,  // error and notice text: control bytes, malformed UTF-8 and backslashes escaped
  report,   // report lines are the script's data: only control characters are escaped
};

// Writes text into out as \xNN for each control byte (00-1f, 7f and the C1 controls 80-9f,
// raw or as UTF-8), and in messages also for each byte that is not part of well-formed
// UTF-8 and \\ for a backslash (kept as it is in the Windows build, where it separates
// the parts of a path). Always ends out with a zero; returns the length written, cut at
// a whole escape when out is too small.
std::size_t shown_text(std::string_view text, std::span<char> out, shown_as mode);

// "Title: Text", then an indented line of detail when one is given, on the run's error
// stream. Never waits for input, except in the Windows build, where the title and text
// are a message box the run waits on and only the detail line goes to standard error.
void show_notice(run_state& run, const char* title, const char* text, const char* detail = nullptr);

// "Title: " and the formatted text, one line on the error stream in every build: what an
// option did (a checksum written, a patch made), never a box to click away.
[[gnu::format(printf, 3, 4)]] void report_status(run_state& run, const char* title, const char* format, ...);

// "Error: " and the formatted text, one line. Job errors name the command, the offset
// or the file, what is wrong and what the tool did about it.
[[gnu::format(printf, 2, 3)]] void report_error(run_state& run, const char* format, ...);

// report_error's line, then detail as an indented line under it, as a notice's detail is
// shown: where in the script the error lies.
[[gnu::format(printf, 3, 4)]] void report_error_detail(run_state& run, const char* detail, const char* format, ...);

// One report or scan line and its line feed on the run's report stream, written and
// flushed at once, so each line is out when the job that prints it ends. When the stream
// cannot take it (or standard output was closed at the start), the error stream says so
// once ("standard output is closed: report lines lost") and the run's report records it;
// later lines are dropped, the jobs go on.
[[gnu::format(printf, 2, 3)]] void print_report_line(run_state& run, const char* format, ...);

}  // namespace cartpack
