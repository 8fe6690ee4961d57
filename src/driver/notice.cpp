// Report lines, notices and job errors, and the one helper that makes names safe to show.
// Job errors are always lines on standard error. Notices are lines there too, except in
// the Windows build, where each is a message box the run waits on (CARTPACK_NOTICES=stderr
// turns them back into lines, for batch files).
#include "driver/notice.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>

#include "driver/run.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#endif

namespace cartpack {
namespace {

#ifdef _WIN32
constexpr bool backslash_is_separator = true;

bool notices_on_stderr() {
  const char* const setting = std::getenv("CARTPACK_NOTICES");
  return setting != nullptr && std::strcmp(setting, "stderr") == 0;
}
#else
constexpr bool backslash_is_separator = false;
#endif

// The length of the well-formed UTF-8 sequence at the start of text (no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto continues = [&](std::size_t i, std::uint8_t low, std::uint8_t high) {
    return i < text.size() && byte(i) >= low && byte(i) <= high;
  };
  const std::uint8_t lead = byte(0);
  if (lead >= 0xc2 && lead <= 0xdf) return continues(1, 0x80, 0xbf) ? 2 : 0;
  if (lead >= 0xe0 && lead <= 0xef) {
    const std::uint8_t low = lead == 0xe0 ? 0xa0 : 0x80;
    const std::uint8_t high = lead == 0xed ? 0x9f : 0xbf;
    return continues(1, low, high) && continues(2, 0x80, 0xbf) ? 3 : 0;
  }
  if (lead >= 0xf0 && lead <= 0xf4) {
    const std::uint8_t low = lead == 0xf0 ? 0x90 : 0x80;
    const std::uint8_t high = lead == 0xf4 ? 0x8f : 0xbf;
    return continues(1, low, high) && continues(2, 0x80, 0xbf) && continues(3, 0x80, 0xbf) ? 4 : 0;
  }
  return 0;
}

// The formatted text, made safe to show, in shown.
const char* shown_formatted(char (&shown)[shown_message_size], shown_as mode, const char* format,
                            va_list arguments) {
  char text[message_text_size];
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  const std::size_t kept = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof text - 1);
  shown_text(std::string_view(text, kept), shown, mode);
  return shown;
}

// "Title: " and the formatted text made safe to show, one line on the error stream.
void write_message_line(run_state& run, const char* title, const char* format, va_list arguments) {
  char (&shown)[shown_message_size] = run.buffers.messages.shown;
  shown_formatted(shown, shown_as::message, format, arguments);
  std::FILE* const err = run.console.err;
  std::fprintf(err, "%s: %s\n", title, shown);
  std::fflush(err);
}

#ifdef _WIN32
// A message box that waits to be confirmed, its UTF-8 text shown through the UTF-16 one
// so that it appears as it is whatever the code page. False when none could be shown.
bool show_message_box(message_buffers& buffers, const char* title, const char* text) {
  wchar_t (&wide_title)[256] = buffers.wide_title;
  wchar_t (&wide_text)[shown_message_size] = buffers.wide_text;
  const bool widened =
      MultiByteToWideChar(CP_UTF8, 0, title, -1, wide_title, static_cast<int>(std::size(wide_title))) > 0 &&
      MultiByteToWideChar(CP_UTF8, 0, text, -1, wide_text, static_cast<int>(std::size(wide_text))) > 0;
  if (!widened) return MessageBoxA(nullptr, text, title, MB_OK) != 0;
  return MessageBoxW(nullptr, wide_text, wide_title, MB_OK) != 0;
}
#endif

}  // namespace

std::size_t shown_text(std::string_view text, std::span<char> out, shown_as mode) {
  if (out.empty()) return 0;
  std::size_t o = 0;
  const auto put = [&](const char* piece, std::size_t length) {
    if (out.size() - 1 - o < length) return false;
    for (std::size_t k = 0; k < length; ++k) out[o++] = piece[k];
    return true;
  };
  const auto put_escape = [&](std::uint8_t byte) {
    static constexpr char digits[] = "0123456789abcdef";
    const char escape[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
    return put(escape, 4);
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    bool fits = true;
    if (byte < 0x20 || byte == 0x7f) {
      fits = put_escape(byte);
      ++i;
    } else if (byte == '\\' && mode == shown_as::message && !backslash_is_separator) {
      fits = put("\\\\", 2);
      ++i;
    } else if (byte < 0x80) {
      fits = put(&text[i], 1);
      ++i;
    } else {
      const std::size_t length = utf8_sequence_length(text.substr(i));
      // U+0080..U+009F, the C1 controls, are c2 80..c2 9f in UTF-8.
      const bool c1_control = length == 2 && byte == 0xc2 && static_cast<std::uint8_t>(text[i + 1]) <= 0x9f;
      if (c1_control) {
        fits = put_escape(byte) && put_escape(static_cast<std::uint8_t>(text[i + 1]));
        i += 2;
      } else if (length > 0) {
        fits = put(&text[i], length);
        i += length;
      } else {
        // Outside UTF-8: a report line keeps the byte unless it is a C1 control itself.
        const bool escaped = mode == shown_as::message || byte <= 0x9f;
        fits = escaped ? put_escape(byte) : put(&text[i], 1);
        ++i;
      }
    }
    if (!fits) break;
  }
  out[o] = '\0';
  return o;
}

void print_report_line(run_state& run, const char* format, ...) {
  if (run.report.lines_lost) return;
  char (&shown)[shown_message_size] = run.buffers.messages.shown;
  va_list arguments;
  va_start(arguments, format);
  shown_formatted(shown, shown_as::report, format, arguments);
  va_end(arguments);
  std::FILE* const out = run.console.out;
  const bool written = !run.console.out_closed && std::fputs(shown, out) >= 0 && std::fputc('\n', out) != EOF &&
                       std::fflush(out) == 0;
  if (written) return;
  run.report.lines_lost = true;
  std::clearerr(out);
  std::fputs("Error: standard output is closed: report lines lost\n", run.console.err);
  std::fflush(run.console.err);
}

void show_notice(run_state& run, const char* title, const char* text, const char* detail) {
  char (&shown)[shown_message_size] = run.buffers.messages.shown;
  char (&shown_detail)[shown_message_size] = run.buffers.messages.shown_detail;
  shown_text(text, shown, shown_as::message);
  if (detail != nullptr) shown_text(detail, shown_detail, shown_as::message);
  std::FILE* const err = run.console.err;
#ifdef _WIN32
  if (!notices_on_stderr()) {
    // The detail (a path and the system's reason, the word met) stays in the console's
    // log; the box carries the notice itself and holds the run until it is confirmed.
    if (detail != nullptr) {
      std::fprintf(err, "  %s\n", shown_detail);
      std::fflush(err);
    }
    // No desktop to show it on (a service, a locked-down session): the notice still
    // reaches the user as a line.
    if (show_message_box(run.buffers.messages, title, shown)) return;
    std::fprintf(err, "%s: %s\n", title, shown);
    return;
  }
#endif
  std::fprintf(err, "%s: %s\n", title, shown);
  if (detail != nullptr) std::fprintf(err, "  %s\n", shown_detail);
  std::fflush(err);
}

void report_status(run_state& run, const char* title, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  write_message_line(run, title, format, arguments);
  va_end(arguments);
}

void report_error(run_state& run, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  write_message_line(run, "Error", format, arguments);
  va_end(arguments);
}

void report_error_detail(run_state& run, const char* detail, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  write_message_line(run, "Error", format, arguments);
  va_end(arguments);
  char (&shown_detail)[shown_message_size] = run.buffers.messages.shown_detail;
  shown_text(detail, shown_detail, shown_as::message);
  std::FILE* const err = run.console.err;
  std::fprintf(err, "  %s\n", shown_detail);
  std::fflush(err);
}

}  // namespace cartpack
