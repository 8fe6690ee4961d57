// The table of formats. The script's command table is built from it, so a new
// format is one entry here plus its codec file.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "codecs/codec.h"

namespace cartpack {

struct codec_format {
  std::string_view name;          // as users and error lines call it: "default", "gb", ...
  std::string_view decode_word;   // script command that decodes it
  std::string_view encode_word;   // script command that encodes it
  decoder_fn* decode;
  encoder_fn* encode;
  std::size_t plain_multiple;     // encoder takes only whole groups of this many bytes (1: any length)
  std::size_t max_plain_length;   // longest plain input the format can count
};

// Every format, in the order the script's command words are tried.
std::span<const codec_format> codec_formats();

// The format of that name, or nullptr.
const codec_format* find_format(std::string_view name);

}  // namespace cartpack
