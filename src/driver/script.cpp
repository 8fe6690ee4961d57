// The word reader, hexadecimal numbers and the command table.
#include "driver/script.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "driver/addresses.h"
#include "driver/commands.h"
#include "driver/file_io.h"
#include "driver/jobs.h"
#include "driver/notice.h"
#include "driver/run.h"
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

[[gnu::format(printf, 2, 3)]] void note_command(script_state& reader, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(reader.last_command, sizeof reader.last_command, format, arguments);
  va_end(arguments);
}

// A command that did not run for what its script says: the run's report records it.
void note_malformed(run_state& run) { run.report.command_malformed = true; }

enum class argument_kind { number, name };

// The detail line of an error about a script word: the word as the error names it and the
// line it stands on.
struct word_detail {
  char text[word_buffer_size + 48];
};

[[gnu::format(printf, 2, 3)]] word_detail detail_of(unsigned long line, const char* format, ...) {
  word_detail detail{};
  char word[word_buffer_size + 24];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(word, sizeof word, format, arguments);
  va_end(arguments);
  std::snprintf(detail.text, sizeof detail.text, "word: %s (line %lu)", word, line);
  return detail;
}

// Reads one argument of command into word. On failure reports it, marks the command as
// malformed and returns false: the command does not run.
// A number may be an address word, turned into a file offset by the run's map as use needs.
bool read_argument(run_state& run, std::FILE* script, std::string_view command, const char* what,
                   argument_kind kind, std::uint32_t* value, offset_use use = offset_use::read) {
  const char* const word = run.script.word;
  std::size_t length = 0;
  const word_status status = read_word(run.script, script, length);
  const int command_length = static_cast<int>(command.size());
  bool good = false;
  switch (status) {
    case word_status::end_of_script: {
      // No word to name: the command the script ends in is named, on its own line.
      report_error_detail(run, detail_of(run.script.command_line, "%.*s", command_length, command.data()).text,
                          "%.*s: the script ends before the %s; the command did not run", command_length,
                          command.data(), what);
      break;
    }
    case word_status::too_long:
      report_error_detail(run, detail_of(run.script.word_line, "%.16s...", word).text,
                          "%.*s: the %s \"%.16s...\" is longer than %u characters; the command did not run",
                          command_length, command.data(), what, word, static_cast<unsigned>(longest_word));
      break;
    case word_status::has_nul:
      report_error_detail(run, detail_of(run.script.word_line, "(holds a NUL byte)").text,
                          "%.*s: the %s holds a NUL byte; the command did not run", command_length, command.data(),
                          what);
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
      switch (address_word_offset(run, command, what, word, use, detail_of(run.script.word_line, "%s", word).text,
                                  *value)) {
        case word_offset_status::offset:
          good = true;
          break;
        case word_offset_status::failed:
          note_malformed(run);
          return false;
        case word_offset_status::not_an_address:
          break;
      }
      if (good) break;
      switch (parse_hex(word, *value)) {
        case number_status::number:
          *value = gba_number_offset(run, *value, use);
          good = true;
          break;
        case number_status::too_big:
          report_error_detail(run, detail_of(run.script.word_line, "%s", word).text,
                              "%.*s: the %s \"%s\" does not fit in 32 bits; the command did not run", command_length,
                              command.data(), what, word);
          break;
        case number_status::not_a_number:
          report_error_detail(run, detail_of(run.script.word_line, "%s", word).text,
                              "%.*s: expected a hexadecimal %s, met \"%s\"; the command did not run", command_length,
                              command.data(), what, word);
          break;
      }
      break;
  }
  if (!good) note_malformed(run);
  return good;
}

// Where an offset's word stood, for an error about it once later words were read.
struct offset_word {
  char text[word_buffer_size];
  unsigned long line;
};

offset_word keep_offset_word(const script_state& reader) {
  offset_word kept{};
  std::memcpy(kept.text, reader.word, sizeof kept.text);
  kept.line = reader.word_line;
  return kept;
}

// Offsets are positioned as signed 32-bit file positions: the top bit cannot be reached.
bool check_offset(run_state& run, std::string_view command, std::uint32_t offset, const offset_word& word) {
  if (offset <= 0x7fffffff) return true;
  report_error_detail(run, detail_of(word.line, "%s", word.text).text,
                      "%.*s: offset %x cannot be reached, the highest is 7fffffff; the command did not run",
                      static_cast<int>(command.size()), command.data(), offset);
  note_malformed(run);
  return false;
}

void run_decode_command(run_state& run, std::FILE* script, const codec_format& format) {
  const command_word word = make_command_word(command_verb::decode, format);
  const std::string_view command = word.view();
  const char* const name = run.script.word;
  std::uint32_t offset = 0;
  if (!read_argument(run, script, command, "offset", argument_kind::number, &offset)) return;
  const offset_word offset_at = keep_offset_word(run.script);
  if (!read_argument(run, script, command, "output file name", argument_kind::name, nullptr)) return;
  if (!check_offset(run, command, offset, offset_at) || stop_signal() != 0) return;
  decode_job(run, format, offset, name);
  note_command(run.script, "%.*s %x %s", static_cast<int>(command.size()), command.data(), offset, name);
}

void run_encode_command(run_state& run, std::FILE* script, const codec_format& format) {
  const command_word word = make_command_word(command_verb::encode, format);
  const std::string_view command = word.view();
  const char* const name = run.script.word;
  std::uint32_t offset = 0;
  std::uint32_t limit = 0;
  if (!read_argument(run, script, command, "offset", argument_kind::number, &offset, offset_use::write)) return;
  const offset_word offset_at = keep_offset_word(run.script);
  if (!read_argument(run, script, command, "limit", argument_kind::number, &limit, offset_use::limit)) return;
  if (!read_argument(run, script, command, "input file name", argument_kind::name, nullptr)) return;
  if (!check_offset(run, command, offset, offset_at) || stop_signal() != 0) return;
  encode_job(run, format, offset, limit, name);
  note_command(run.script, "%.*s %x %x %s", static_cast<int>(command.size()), command.data(), offset, limit, name);
}

// Runs the command that word names; false when it names none.
bool run_command(run_state& run, std::FILE* script, std::string_view command) {
  run.script.command_line = run.script.word_line;
  const format_command found = find_command(command);
  if (found.format != nullptr && found.verb == command_verb::decode) {
    run_decode_command(run, script, *found.format);
    return true;
  }
  if (command == "scan_gba_lz77" || command == "scan_gba_rl") {
    if (stop_signal() != 0) return true;
    scan_gba(run, *find_format(command.substr(5)));  // takes no arguments
    note_command(run.script, "%.*s", static_cast<int>(command.size()), command.data());
    return true;
  }
  if (command == "scan_sprite") {
    if (stop_signal() != 0) return true;  // a signal came while the word was read: it does not run
    scan_sprite(run);  // takes no arguments: the next word is a command again
    note_command(run.script, "scan_sprite");
    return true;
  }
  if (found.format != nullptr) {
    run_encode_command(run, script, *found.format);
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The next byte of the script, or EOF at its end, on a failed read and on a signal (failure
// then says which). A read that a signal cut short with no stop asked for is simply tried
// again. Counts the line breaks it passes.
int next_byte(script_state& reader, std::FILE* script, word_status& failure) {
  for (;;) {
    errno = 0;
    const int c = std::getc(script);
    if (c != EOF) {
      reader.read_from = true;
      if (c == '\n') {
        if (!reader.after_cr) ++reader.line;
        reader.after_cr = false;
      } else {
        if (c == '\r') ++reader.line;
        reader.after_cr = c == '\r';
      }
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
    reader.read_error = errno != 0 ? errno : EIO;
    failure = word_status::read_failed;
    return EOF;
  }
}

bool is_line_break(int c) { return c == '\n' || c == '\r' || c == EOF; }

// Skips what is left of the line the last word ended in: the rest of a comment. False when
// a failed read or a signal ended the script there.
bool skip_rest_of_line(script_state& reader, std::FILE* script) {
  if (reader.word_ended_line) return true;
  word_status failure = word_status::end_of_script;
  int c = next_byte(reader, script, failure);
  while (!is_line_break(c)) c = next_byte(reader, script, failure);
  reader.word_ended_line = true;
  return failure == word_status::end_of_script;
}

}  // namespace

word_status read_word(script_state& reader, std::FILE* script, std::size_t& length) {
  char (&buffer)[word_buffer_size] = reader.word;
  length = 0;
  buffer[0] = '\0';
  word_status failure = word_status::end_of_script;
  int c = next_byte(reader, script, failure);
  while (c != EOF && is_space(c)) c = next_byte(reader, script, failure);
  reader.word_line = reader.line;
  if (c == EOF) return failure;
  bool has_nul = false;
  while (c != EOF && !is_space(c)) {
    if (c == '\0') has_nul = true;
    if (length < longest_word) buffer[length] = static_cast<char>(c);
    ++length;
    c = next_byte(reader, script, failure);
  }
  reader.word_ended_line = is_line_break(c);
  buffer[length < longest_word ? length : longest_word] = '\0';
  if (failure != word_status::end_of_script) return failure;
  if (length > longest_word) return word_status::too_long;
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

script_outcome run_script(run_state& run, std::FILE* script) {
  script_state& reader = run.script;
  const char* const word = reader.word;
  for (;;) {
    std::size_t length = 0;
    // A signal between two commands stops the run before the next one is read.
    const word_status status = stop_signal() != 0 ? word_status::interrupted : read_word(reader, script, length);
    if (status == word_status::end_of_script) return script_outcome::finished;
    if (status == word_status::read_failed || status == word_status::interrupted) break;
    if (word[0] == '#') {
      // A comment, to the end of its line, wherever a command may stand.
      if (skip_rest_of_line(reader, script)) continue;
      break;
    }
    if (status == word_status::too_long) {
      report_error_detail(run, detail_of(reader.word_line, "%.16s...", word).text,
                          "the word \"%.16s...\" is longer than %u characters; skipped", word,
                          static_cast<unsigned>(longest_word));
      note_malformed(run);
      continue;
    }
    if (status == word_status::word && run_command(run, script, std::string_view(word, length))) {
      if (stop_signal() == 0 && reader.read_error == 0 && !run.report.past_model_bound) continue;
      break;
    }
    // A misspelt command's arguments come round as words of their own, one notice each.
    const word_detail detail = detail_of(reader.word_line, "%s", status == word_status::has_nul ? "(holds a NUL byte)" : word);
    show_notice(run, "Error", "Unknown command", detail.text);
    run.report.word_unknown = true;
  }

  const char* const name = std::strcmp(reader.path, "-") == 0 ? "standard input" : reader.path;
  const char* const last_command = reader.last_command;
  if (run.report.past_model_bound) {
    report_error(run, "the run stopped after \"%s\"; the commands after it did not run", last_command);
    return script_outcome::past_bound;
  }
  if (reader.read_error != 0) {
    run.report.script_read_failed = true;
    if (!reader.read_from) {
      report_error(run, "cannot read the script %s: %s; nothing ran", name, std::strerror(reader.read_error));
      return script_outcome::unreadable;
    }
    if (last_command[0] == '\0') {
      report_error(run, "cannot read the script %s: %s; the run stops before any command ran", name,
                   std::strerror(reader.read_error));
    } else {
      report_error(run, "cannot read the script %s: %s; the run stops after \"%s\"", name,
                   std::strerror(reader.read_error), last_command);
    }
    return script_outcome::read_failed;
  }
  run.report.interrupted = true;
  if (last_command[0] == '\0') {
    report_error(run, "interrupted by %s before any command ran; the script did not run", signal_name(stop_signal()));
  } else {
    report_error(run, "interrupted by %s after \"%s\"; the commands after it did not run",
                 signal_name(stop_signal()), last_command);
  }
  return script_outcome::interrupted;
}

}  // namespace cartpack
