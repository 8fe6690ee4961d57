// The script reader: words separated by white space, hexadecimal numbers, and the
// command table. It decides what runs and hands each command to its job.
#pragma once

#include <cstdint>
#include <cstdio>

namespace cartpack {

// One word: at most 259 characters and the terminating zero.
constexpr std::size_t word_buffer_size = 260;

enum class word_status { word, end_of_script, too_long, has_nul };

// Reads the next word of the script into buffer (leading white space skipped). A word
// too long for the buffer, or holding a NUL byte, is read to its end and reported as such.
word_status read_word(std::FILE* script, char (&buffer)[word_buffer_size], std::size_t& length);

// Reads a number as "%x" does, but the whole word must be one: an optional sign, an
// optional 0x or 0X, then hexadecimal digits, at most 32 bits. A minus sign negates in
// 32 bits, as "%x" does.
bool parse_hex(const char* word, std::uint32_t& value);

// Runs every command of the script, one after the other, until its words run out.
void run_script(std::FILE* script);

}  // namespace cartpack
