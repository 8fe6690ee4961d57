// The table of formats: each one's name, its decoder, its encoders (the original
// compressor's greedy choices, and the shortest stream), and the plain lengths they take.
// A new format is one entry here plus its codec file (the tool's command words for it
// follow from its name).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "cartpack/codec.h"
#include "cartpack/lz_family.h"

namespace cartpack {

struct codec_format {
  std::string_view name;          // as users and error lines call it: "default", "gb", ...
  decoder_fn* decode;
  encoder_fn* encode;             // the original compressor's stream, byte for byte
  encoder_fn* encode_optimal;     // the shortest stream the format allows (encode itself where that is it)
  std::size_t plain_multiple;     // encoder takes only whole groups of this many bytes (1: any length)
  std::size_t max_plain_length;   // longest plain input the format can count
  // The most bytes of an encoder_workspace's tables its encoders use (0: none); every one
  // fits encoder_workspace_size, so one workspace serves every format.
  std::size_t workspace_size;
  // A copy names its source by address, so a bad one may also point at or past the bytes
  // decoded so far (the LZ family), not only before the output's start.
  bool copies_by_address = false;
  // The longest stream its encoders write, and the most bytes a decode is given: a
  // caller's stream span of this size holds any encode of an input the format takes.
  std::size_t max_stream_length = buffer_size;
  // The alignment a stream's offset needs to be read by the console (GBA: 4); an encode
  // at another offset is written all the same, with a warning.
  std::size_t stream_alignment = 1;
};

// Every format, the main one first.
std::span<const codec_format> codec_formats();

// The format of that name, or nullptr.
const codec_format* find_format(std::string_view name);

}  // namespace cartpack
