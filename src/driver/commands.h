// The script's command words: every format of the codec table has a decode and an encode
// word, made from its name (codecs/codec_words.h); this finds the format a word names.
#pragma once

#include <string_view>

#include "cartpack/format_table.h"
#include "codecs/codec_words.h"

namespace cartpack {

// A format as a script word names it: which, and whether the word decodes or encodes.
struct format_command {
  const codec_format* format;  // nullptr: the word names no format's command
  command_verb verb;
};

// The format command word names; a null format for any other word ("decode_default"
// among them: the main format takes the bare words).
format_command find_command(std::string_view word);

}  // namespace cartpack
