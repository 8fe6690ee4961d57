// The table of formats: each one's name, its decoder, its encoders (the original
// compressor's greedy choices, and the shortest stream), and the plain lengths they take. A new format is one entry here plus its codec file (the
// tool's command words for it follow from its name).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "cartpack/codec.h"

namespace cartpack {

struct gba_workspace;

// An encoder whose tables live in a workspace its caller passes (the GBA BIOS formats').
using workspace_encoder_fn = encode_result(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                           gba_workspace& work);

struct codec_format {
  std::string_view name;          // as users and error lines call it: "default", "gb", ...
  decoder_fn* decode;
  encoder_fn* encode;             // the original compressor's stream, byte for byte
  encoder_fn* encode_optimal;     // the shortest stream the format allows (encode itself where that is it)
  std::size_t plain_multiple;     // encoder takes only whole groups of this many bytes (1: any length)
  std::size_t max_plain_length;   // longest plain input the format can count
  // A format whose encoders take a workspace has them here, and encode and
  // encode_optimal are nullptr; encode_block runs either kind.
  workspace_encoder_fn* encode_in = nullptr;
  workspace_encoder_fn* encode_optimal_in = nullptr;
  // The longest stream its encoders write, and the most bytes a decode is given: a
  // caller's stream span of this size holds any encode of an input the format takes.
  std::size_t max_stream_length = buffer_size;
  // The alignment a stream's offset needs to be read by the console (GBA: 4); an encode
  // at another offset is written all the same, with a warning.
  std::size_t stream_alignment = 1;
};

// Runs the format's original-compressor encoder, or its shortest one when optimal,
// giving those that take one the caller's workspace.
encode_result encode_block(const codec_format& format, bool optimal, std::span<const std::uint8_t> plain,
                           std::span<std::uint8_t> stream, gba_workspace& work);

// Every format, the main one first.
std::span<const codec_format> codec_formats();

// The format of that name, or nullptr.
const codec_format* find_format(std::string_view name);

}  // namespace cartpack
