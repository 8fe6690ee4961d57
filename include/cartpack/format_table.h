// The table of formats: each one's name, its decoder, its encoders (the original
// compressor's greedy choices, and the shortest stream), and the plain lengths they take. A new format is one entry here plus its codec file (the
// tool's command words for it follow from its name).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "cartpack/codec.h"

namespace cartpack {

struct codec_format {
  std::string_view name;          // as users and error lines call it: "default", "gb", ...
  decoder_fn* decode;
  encoder_fn* encode;             // the original compressor's stream, byte for byte
  encoder_fn* encode_optimal;     // the shortest stream the format allows (encode itself where that is it)
  std::size_t plain_multiple;     // encoder takes only whole groups of this many bytes (1: any length)
  std::size_t max_plain_length;   // longest plain input the format can count
};

// Every format, the main one first.
std::span<const codec_format> codec_formats();

// The format of that name, or nullptr.
const codec_format* find_format(std::string_view name);

}  // namespace cartpack
