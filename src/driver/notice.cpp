// Notices and job errors as lines on standard error.
#include "driver/notice.h"

#include <cstdarg>

namespace cartpack {
namespace {

std::FILE* out_stream = nullptr;
std::FILE* err_stream = nullptr;

std::FILE* error_stream() { return err_stream != nullptr ? err_stream : stderr; }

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
