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

// An encoder whose tables live in working memory the caller owns: the LZ family's.
using lz_encoder_fn = encode_result(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                    lz_family_workspace& work);

struct codec_format {
  std::string_view name;          // as users and error lines call it: "default", "gb", ...
  decoder_fn* decode;
  encoder_fn* encode;             // the original compressor's stream, byte for byte
  encoder_fn* encode_optimal;     // the shortest stream the format allows (encode itself where that is it)
  std::size_t plain_multiple;     // encoder takes only whole groups of this many bytes (1: any length)
  std::size_t max_plain_length;   // longest plain input the format can count
  // The LZ family's rows: encode and encode_optimal are null, and these two take their
  // place with the caller's workspace. Both are the one encoder, which writes the shortest
  // stream (no original compressor is there to match). run_encoder calls whichever a row has.
  lz_encoder_fn* encode_in_workspace = nullptr;
  lz_encoder_fn* encode_optimal_in_workspace = nullptr;
  // A copy names its source by address, so a bad one may also point at or past the bytes
  // decoded so far (the LZ family), not only before the output's start.
  bool copies_by_address = false;
};

// Every format, the main one first.
std::span<const codec_format> codec_formats();

// The format of that name, or nullptr.
const codec_format* find_format(std::string_view name);

// The format's encoder (optimal: its shortest-stream one) run on plain; work is used only
// by the rows whose encoders take a workspace, and one caller's work serves every format.
encode_result run_encoder(const codec_format& format, bool optimal, std::span<const std::uint8_t> plain,
                          std::span<std::uint8_t> stream, lz_family_workspace& work);

}  // namespace cartpack
