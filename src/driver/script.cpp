// The word reader, hexadecimal numbers and the command table.
#include "driver/script.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "driver/commands.h"
#include "driver/buffers.h"
#include "driver/file_io.h"
#include "driver/jobs.h"
#include "driver/notice.h"
#include "driver/scan_job.h"

namespace cartpack {
namespace {

// The white space of the C locale: space, tab, line feed, vertical tab, form feed, carriage return.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char word[word_buffer_size];

// The last command that ran, as the script gave it, for the line that says where a run
// stopped early; empty before the first.
char last_command[2 * word_buffer_size + 32];
// Whether any byte of the script was read, and why a read failed.
bool script_read_from = false;
int script_read_error = 0;

[[gnu::format(printf, 1, 2)]] void note_command(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(last_command, sizeof last_command, format, arguments);
  va_end(arguments);
}

enum class argument_kind { number, name };

// Reads one argument of command into word. On failure reports it, marks the command as
// malformed and returns false: the command does not run.
bool read_argument(std::FILE* script, std::string_view command, const char* what, argument_kind kind,
                   std::uint32_t* value) {
  std::size_t length = 0;
  const word_status status = read_word(script, word, length);
  const int command_length = static_cast<int>(command.size());
  bool good = false;
  switch (status) {
    case word_status::end_of_script:
      report_error("%.*s: the script ends before the %s; the command did not run", command_length, command.data(),
                   what);
      break;
    case word_status::too_long:
      report_error("%.*s: the %s \"%.16s...\" is longer than %u characters; the command did not run", command_length,
                   command.data(), what, word, static_cast<unsigned>(word_buffer_size - 1));
      break;
    case word_status::has_nul:
      report_error("%.*s: the %s holds a NUL byte; the command did not run", command_length, command.data(), what);
      break;
    case word_status::read_failed:
    case word_status::interrupted:
      // The loop says why the script stopped; the command did not run.
      return false;
    case word_status::word:
      if (kind == argument_kind::name) {
        good = true;
        break;
      }
      switch (parse_hex(word, *value)) {
        case number_status::number:
          good = true;
          break;
        case number_status::too_big:
          report_error("%.*s: the %s \"%s\" does not fit in 32 bits; the command did not run", command_length,
                       command.data(), what, word);
          break;
        case number_status::not_a_number:
          report_error("%.*s: expected a hexadecimal %s, met \"%s\"; the command did not run", command_length,
                       command.data(), what, word);
          break;
      }
      break;
  }
  if (!good) {
    command_error = true;
    problem_flag = 1;
  }
  return good;
}

// Offsets are positioned as signed 32-bit file positions: the top bit cannot be reached.
bool check_offset(std::string_view command, std::uint32_t offset) {
  if (offset <= 0x7fffffff) return true;
  report_error("%.*s: offset %x cannot be reached, the highest is 7fffffff; the command did not run",
               static_cast<int>(command.size()), command.data(), offset);
  command_error = true;
  problem_flag = 1;
  return false;
}

void run_decode_command(std::FILE* script, const format_command& format) {
  std::uint32_t offset = 0;
  if (!read_argument(script, format.decode_word, "offset", argument_kind::number, &offset)) return;
  if (!read_argument(script, format.decode_word, "output file name", argument_kind::name, nullptr)) return;
  if (!check_offset(format.decode_word, offset) || stop_signal() != 0) return;
  decode_job(format, offset, word);
  note_command("%.*s %x %s", static_cast<int>(format.decode_word.size()), format.decode_word.data(), offset, word);
}

void run_encode_command(std::FILE* script, const format_command& format) {
  std::uint32_t offset = 0;
  std::uint32_t limit = 0;
  if (!read_argument(script, format.encode_word, "offset", argument_kind::number, &offset)) return;
  if (!read_argument(script, format.encode_word, "limit", argument_kind::number, &limit)) return;
  if (!read_argument(script, format.encode_word, "input file name", argument_kind::name, nullptr)) return;
  if (!check_offset(format.encode_word, offset) || stop_signal() != 0) return;
  encode_job(format, offset, limit, word);
  note_command("%.*s %x %x %s", static_cast<int>(format.encode_word.size()), format.encode_word.data(), offset, limit,
               word);
}

// Runs the command that word names; false when it names none.
bool run_command(std::FILE* script, std::string_view command) {
  for (const format_command& format : format_commands()) {
    if (command == format.decode_word) {
      run_decode_command(script, format);
      return true;
    }
  }
  if (command == "scan_sprite") {
    if (stop_signal() != 0) return true;  // a signal came while the word was read: it does not run
    scan_sprite();  // takes no arguments: the next word is a command again
    note_command("scan_sprite");
    return true;
  }
  for (const format_command& format : format_commands()) {
    if (command == format.encode_word) {
      run_encode_command(script, format);
      return true;
    }
  }
  return false;
}

}  // namespace

word_status read_word(std::FILE* script, char (&buffer)[word_buffer_size], std::size_t& length) {
  length = 0;
  buffer[0] = '\0';
  // The next byte, or EOF at the end of the script, on a failed read and on a signal.
  // A read that a signal cut short with no stop asked for is simply tried again.
  word_status failure = word_status::end_of_script;
  const auto next = [&] {
    for (;;) {
      errno = 0;
      const int c = std::getc(script);
      if (c != EOF) {
        script_read_from = true;
        return c;
      }
      if (std::ferror(script) == 0) return EOF;
      if (stop_signal() != 0) {
        failure = word_status::interrupted;
        return EOF;
      }
      if (errno == EINTR) {
        std::clearerr(script);
        continue;
      }
      script_read_error = errno != 0 ? errno : EIO;
      failure = word_status::read_failed;
      return EOF;
    }
  };
  int c = next();
  while (c != EOF && is_space(c)) c = next();
  if (c == EOF) return failure;
  bool has_nul = false;
  while (c != EOF && !is_space(c)) {
    if (c == '\0') has_nul = true;
    if (length < word_buffer_size - 1) buffer[length] = static_cast<char>(c);
    ++length;
    c = next();
  }
  buffer[length < word_buffer_size - 1 ? length : word_buffer_size - 1] = '\0';
  if (failure != word_status::end_of_script) return failure;
  if (length > word_buffer_size - 1) return word_status::too_long;
  if (has_nul) return word_status::has_nul;
  return word_status::word;
}

number_status parse_hex(const char* text, std::uint32_t& value) {
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (*text == '\0') return number_status::not_a_number;
  // Every character is looked at first: "1234567890zz" is no number at all, not a big one.
  bool too_big = false;
  std::uint64_t result = 0;
  for (; *text != '\0'; ++text) {
    const int digit = hex_digit(*text);
    if (digit < 0) return number_status::not_a_number;
    result = result * 16 + static_cast<std::uint64_t>(digit);
    if (result > 0xffffffffu) {
      too_big = true;
      result = 0xffffffffu;
    }
  }
  if (too_big) return number_status::too_big;
  value = static_cast<std::uint32_t>(result);
  if (negative) value = 0u - value;
  return number_status::number;
}

script_outcome run_script(std::FILE* script) {
  last_command[0] = '\0';
  script_read_from = false;
  script_read_error = 0;
  for (;;) {
    std::size_t length = 0;
    // A signal between two commands stops the run before the next one is read.
    const word_status status = stop_signal() != 0 ? word_status::interrupted : read_word(script, word, length);
    if (status == word_status::end_of_script) return script_outcome::finished;
    if (status == word_status::read_failed || status == word_status::interrupted) break;
    if (status == word_status::too_long) {
      report_error("the word \"%.16s...\" is longer than %u characters; skipped", word,
                   static_cast<unsigned>(word_buffer_size - 1));
      command_error = true;
      problem_flag = 1;
      continue;
    }
    if (status == word_status::word && run_command(script, std::string_view(word, length))) {
      if (stop_signal() == 0 && script_read_error == 0 && !past_model_bound) continue;
      break;
    }
    // A misspelt command's arguments come round as words of their own, one notice each.
    char detail[word_buffer_size + 8];
    std::snprintf(detail, sizeof detail, "word: %s", status == word_status::has_nul ? "(holds a NUL byte)" : word);
    show_notice("Error", "Unknown command", detail);
    command_error = true;
  }

  const char* const name = std::strcmp(script_path, "-") == 0 ? "standard input" : script_path;
  problem_flag = 1;
  if (past_model_bound) {
    report_error("the run stopped after \"%s\"; the commands after it did not run", last_command);
    return script_outcome::past_bound;
  }
  if (script_read_error != 0) {
    if (!script_read_from) {
      report_error("cannot read the script %s: %s; nothing ran", name, std::strerror(script_read_error));
      return script_outcome::unreadable;
    }
    if (last_command[0] == '\0') {
      report_error("cannot read the script %s: %s; the run stops before any command ran", name,
                   std::strerror(script_read_error));
    } else {
      report_error("cannot read the script %s: %s; the run stops after \"%s\"", name,
                   std::strerror(script_read_error), last_command);
    }
    return script_outcome::read_failed;
  }
  if (last_command[0] == '\0') {
    report_error("interrupted by %s before any command ran; the script did not run", signal_name(stop_signal()));
  } else {
    report_error("interrupted by %s after \"%s\"; the commands after it did not run", signal_name(stop_signal()),
                 last_command);
  }
  return script_outcome::interrupted;
}

}  // namespace cartpack
