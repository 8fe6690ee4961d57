// The word reader, hexadecimal numbers and the command table.
#include "driver/script.h"

#include <cstring>
#include <string_view>

#include "driver/commands.h"
#include "driver/buffers.h"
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
    case word_status::word:
      good = kind == argument_kind::name || parse_hex(word, *value);
      if (!good) {
        report_error("%.*s: expected a hexadecimal %s, met \"%s\"; the command did not run", command_length,
                     command.data(), what, word);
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
  if (!check_offset(format.decode_word, offset)) return;
  decode_job(format, offset, word);
}

void run_encode_command(std::FILE* script, const format_command& format) {
  std::uint32_t offset = 0;
  std::uint32_t limit = 0;
  if (!read_argument(script, format.encode_word, "offset", argument_kind::number, &offset)) return;
  if (!read_argument(script, format.encode_word, "limit", argument_kind::number, &limit)) return;
  if (!read_argument(script, format.encode_word, "input file name", argument_kind::name, nullptr)) return;
  if (!check_offset(format.encode_word, offset)) return;
  encode_job(format, offset, limit, word);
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
    scan_sprite();  // takes no arguments: the next word is a command again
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
  int c = std::getc(script);
  while (c != EOF && is_space(c)) c = std::getc(script);
  length = 0;
  if (c == EOF) {
    buffer[0] = '\0';
    return word_status::end_of_script;
  }
  bool has_nul = false;
  while (c != EOF && !is_space(c)) {
    if (c == '\0') has_nul = true;
    if (length < word_buffer_size - 1) buffer[length] = static_cast<char>(c);
    ++length;
    c = std::getc(script);
  }
  buffer[length < word_buffer_size - 1 ? length : word_buffer_size - 1] = '\0';
  if (length > word_buffer_size - 1) return word_status::too_long;
  if (has_nul) return word_status::has_nul;
  return word_status::word;
}

bool parse_hex(const char* text, std::uint32_t& value) {
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (*text == '\0') return false;
  std::uint64_t result = 0;
  for (; *text != '\0'; ++text) {
    const int digit = hex_digit(*text);
    if (digit < 0) return false;
    result = result * 16 + static_cast<std::uint64_t>(digit);
    if (result > 0xffffffffu) return false;
  }
  value = static_cast<std::uint32_t>(result);
  if (negative) value = 0u - value;
  return true;
}

void run_script(std::FILE* script) {
  for (;;) {
    std::size_t length = 0;
    const word_status status = read_word(script, word, length);
    if (status == word_status::end_of_script) return;
    if (status == word_status::too_long) {
      report_error("the word \"%.16s...\" is longer than %u characters; skipped", word,
                   static_cast<unsigned>(word_buffer_size - 1));
      command_error = true;
      problem_flag = 1;
      continue;
    }
    if (status == word_status::word && run_command(script, std::string_view(word, length))) continue;
    // A misspelt command's arguments come round as words of their own, one notice each.
    char detail[word_buffer_size + 8];
    std::snprintf(detail, sizeof detail, "word: %s", status == word_status::has_nul ? "(holds a NUL byte)" : word);
    show_notice("Error", "Unknown command", detail);
    command_error = true;
  }
}

}  // namespace cartpack
