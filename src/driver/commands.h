// The script's command words: the decode and encode word of every format (the codecs
// know formats by name only), in the order the word reader tries them.
#pragma once

#include <span>
#include <string_view>

#include "codecs/format_table.h"

namespace cartpack {

// A format as the script calls it: the codec table's entry and its two command words.
struct format_command : codec_format {
  std::string_view decode_word;  // script command that decodes it
  std::string_view encode_word;  // script command that encodes it
};

// Every format of the codec table, each with its words, in the codec table's order.
std::span<const format_command> format_commands();

}  // namespace cartpack
