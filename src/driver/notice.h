// What the tool says to its user beside the report lines: notices (a title and a text,
// as message boxes show them) and job errors, each a line on standard error. The
// Windows build shows notices as message boxes unless CARTPACK_NOTICES=stderr.
#pragma once

#include <cstdio>

namespace cartpack {

// "Title: Text", then an indented line of detail when one is given. Never waits for input,
// except in the Windows build, where the title and text are a message box the run waits
// on and only the detail line goes to standard error.
void show_notice(const char* title, const char* text, const char* detail = nullptr);

// "Error: " and the formatted text, one line. Job errors name the command, the offset
// or the file, what is wrong and what the tool did about it.
[[gnu::format(printf, 1, 2)]] void report_error(const char* format, ...);

// Report and scan lines go to out, notices and errors to err (stdout and stderr unless set).
void set_console(std::FILE* out, std::FILE* err);
std::FILE* report_stream();

}  // namespace cartpack
