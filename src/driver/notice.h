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

// "Title: Text", then an indented line of detail when one is given. Never waits for input,
// except in the Windows build, where the title and text are a message box the run waits
// on and only the detail line goes to standard error.
void show_notice(const char* title, const char* text, const char* detail = nullptr);

// "Title: " and the formatted text, one line on standard error in every build: what an
// option did (a checksum written, a patch made), never a box to click away.
[[gnu::format(printf, 2, 3)]] void report_status(const char* title, const char* format, ...);

// "Error: " and the formatted text, one line. Job errors name the command, the offset
// or the file, what is wrong and what the tool did about it.
[[gnu::format(printf, 1, 2)]] void report_error(const char* format, ...);

// One report or scan line and its line feed, written and flushed at once,
// so each line is out when the job that prints it ends. When standard output cannot take
// it, standard error says so once ("standard output is closed: report lines lost") and
// report_lines_lost() turns true; later lines are dropped, the jobs go on.
[[gnu::format(printf, 1, 2)]] void print_report_line(const char* format, ...);
bool report_lines_lost();
// Standard output was not open when the run started: report lines have nowhere to go.
void mark_report_stream_closed();

// Report and scan lines go to out, notices and errors to err (stdout and stderr unless set).
void set_console(std::FILE* out, std::FILE* err);

}  // namespace cartpack
