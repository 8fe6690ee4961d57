// Notices and job errors. Job errors are always lines on standard error. Notices are
// lines there too, except in the Windows build, where each is a message box the run
// waits on (CARTPACK_NOTICES=stderr turns them back into lines, for batch files).
#include "driver/notice.h"

#include <cstdarg>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>
#endif

namespace cartpack {
namespace {

std::FILE* out_stream = nullptr;
std::FILE* err_stream = nullptr;

std::FILE* error_stream() { return err_stream != nullptr ? err_stream : stderr; }

#ifdef _WIN32
bool notices_on_stderr() {
  const char* const setting = std::getenv("CARTPACK_NOTICES");
  return setting != nullptr && std::strcmp(setting, "stderr") == 0;
}
#endif

}  // namespace

void set_console(std::FILE* out, std::FILE* err) {
  out_stream = out;
  err_stream = err;
}

std::FILE* report_stream() { return out_stream != nullptr ? out_stream : stdout; }

void show_notice(const char* title, const char* text, const char* detail) {
  // Report lines written so far come first, so a terminal shows both in the order they happened.
  std::fflush(report_stream());
  std::FILE* const err = error_stream();
#ifdef _WIN32
  if (!notices_on_stderr()) {
    // The detail (a path and the system's reason, the word met) stays in the console's
    // log; the box carries the notice itself and holds the run until it is confirmed.
    if (detail != nullptr) {
      std::fprintf(err, "  %s\n", detail);
      std::fflush(err);
    }
    // No desktop to show it on (a service, a locked-down session): the notice still
    // reaches the user as a line.
    if (MessageBoxA(nullptr, text, title, MB_OK) != 0) return;
    std::fprintf(err, "%s: %s\n", title, text);
    return;
  }
#endif
  std::fprintf(err, "%s: %s\n", title, text);
  if (detail != nullptr) std::fprintf(err, "  %s\n", detail);
}

void report_error(const char* format, ...) {
  std::fflush(report_stream());
  std::FILE* const err = error_stream();
  std::fputs("Error: ", err);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(err, format, arguments);
  va_end(arguments);
  std::fputc('\n', err);
}

}  // namespace cartpack
