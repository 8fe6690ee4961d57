// The one list of formats the tool knows.
#include "cartpack/format_table.h"

#include <algorithm>
#include <array>

#include "cartpack/gba.h"
#include "codecs/codec_words.h"
#include "codecs/workspace.h"

namespace cartpack {
namespace {

// sprite and nametable have no second encoder: their greedy streams are already the
// shortest (tests/codecs/optimal_test.cpp shows it exhaustively).
constexpr codec_format formats[]{
    codec_format{"default", decode_default, encode_default, encode_default_optimal, 1, buffer_size,
                 copy_search_workspace},
    codec_format{"gb", decode_gb, encode_gb, encode_gb_optimal, 1, buffer_size, gb_workspace},
    codec_format{"rampart", decode_rampart, encode_rampart, encode_rampart_optimal, 1, buffer_size,
                 run_length_workspace},
    codec_format{"gyruss", decode_gyruss, encode_gyruss, encode_gyruss_optimal, 1, buffer_size,
                 run_length_workspace},
    codec_format{"oni2", decode_oni2, encode_oni2, encode_oni2_optimal, 1, oni2_max_plain_length, 0},
    codec_format{"sprite", decode_sprite, encode_sprite, encode_sprite, sprite_group_size, buffer_size, 0},
    codec_format{"nametable", decode_nametable, encode_nametable, encode_nametable, nametable_group_size, buffer_size,
                 0},

    // The Nintendo 3-bit command family and HAL's member of it: one encoder each, the
    // shortest stream (no original compressor is there to match).
    codec_format{"lz1", decode_lz1, encode_lz1, encode_lz1, 1, buffer_size, lz_family_workspace_bytes, true},
    codec_format{"lz2", decode_lz2, encode_lz2, encode_lz2, 1, buffer_size, lz_family_workspace_bytes, true},
    codec_format{"lz3", decode_lz3, encode_lz3, encode_lz3, 1, buffer_size, lz_family_workspace_bytes, true},
    codec_format{"lz5", decode_lz5, encode_lz5, encode_lz5, 1, buffer_size, lz_family_workspace_bytes, true},
    codec_format{"hal", decode_hal, encode_hal, encode_hal, 1, buffer_size, lz_family_workspace_bytes, true},

    // The GBA BIOS formats: streams longer than a block's 65,536 bytes, read by the
    // console from a 4-byte boundary.
    codec_format{.name = "gba_lz77", .decode = decode_gba_lz77, .encode = encode_gba_lz77,
                 .encode_optimal = encode_gba_lz77_optimal, .plain_multiple = 1, .max_plain_length = buffer_size,
                 .workspace_size = gba_workspace_bytes, .max_stream_length = gba_lz77_max_stream_length,
                 .stream_alignment = gba_stream_alignment},
    codec_format{.name = "gba_rl", .decode = decode_gba_rl, .encode = encode_gba_rl,
                 .encode_optimal = encode_gba_rl_optimal, .plain_multiple = 1, .max_plain_length = buffer_size,
                 .workspace_size = gba_workspace_bytes, .max_stream_length = gba_rl_max_stream_length,
                 .stream_alignment = gba_stream_alignment},
};

// Every name fits a command word's room.
static_assert(std::ranges::all_of(formats, [](const codec_format& format) {
  return format.name.size() <= longest_format_name;
}));

}  // namespace

std::span<const codec_format> codec_formats() { return formats; }

const codec_format* find_format(std::string_view name) {
  for (const codec_format& format : formats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

}  // namespace cartpack
