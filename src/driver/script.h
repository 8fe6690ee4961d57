// The script reader: words separated by white space, comments (a # word where a command
// stands, to the end of its line), hexadecimal numbers, and the
// command table. It decides what runs and hands each command to its job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "driver/file_io.h"

namespace cartpack {

struct run_state;

// The longest word the reader takes, in characters; a buffer for one adds its zero.
constexpr std::size_t longest_word = 259;
constexpr std::size_t word_buffer_size = longest_word + 1;

// The reader's state: the script, the word read last, and how far the run got.
struct script_state {
  const char* path = "";     // the script's name as given ("-": standard input)
  file_identity identity{};  // outputs that lead to it are refused
  char word[word_buffer_size] = "";
  // The last command that ran, as the script gave it, for the line that says where a run
  // stopped early; empty before the first.
  char last_command[2 * word_buffer_size + 32] = "";
  bool read_from = false;  // a byte of the script was read
  // Lines as the reader meets their breaks (LF, CRLF and CR each end one): the line it is
  // on, the line the last word began on, and whether a line break (or the end) ended it.
  unsigned long line = 1;
  unsigned long word_line = 1;
  unsigned long command_line = 1;  // the line of the command word being run
  bool after_cr = false;
  bool word_ended_line = false;
  int read_error = 0;      // why a read of the script failed, or 0
};

enum class word_status { word, end_of_script, too_long, has_nul, read_failed, interrupted };

// Reads the next word of the script into reader.word (leading white space skipped), noting
// the line it begins on. A
// word too long for the buffer, or holding a NUL byte, is read to its end and reported as
// such. A read that fails (read_failed, reader.read_error set) or that SIGINT or SIGTERM
// cut short (interrupted) ends the script there: a word it cut is not returned.
word_status read_word(script_state& reader, std::FILE* script, std::size_t& length);

enum class number_status { number, not_a_number, too_big };

// Reads a number as "%x" does, but the whole word must be one: an optional sign, an
// optional 0x or 0X, then hexadecimal digits, at most 32 bits. A minus sign negates in
// 32 bits, as "%x" does.
number_status parse_hex(const char* word, std::uint32_t& value);

enum class script_outcome {
  finished,     // the words ran out
  interrupted,  // SIGINT or SIGTERM: the run stopped between two commands
  read_failed,  // a read of the script failed after some of it was read
  unreadable,   // not a byte of the script could be read
  past_bound,   // a run that writes nothing met the bound of what it can model
};

// Runs every command of the script, one after the other, until its words run out, the
// script cannot be read on, or a signal asks the run to stop. Each of the last three is
// reported on standard error, naming the last command that ran, and in the run's report.
script_outcome run_script(run_state& run, std::FILE* script);

}  // namespace cartpack
