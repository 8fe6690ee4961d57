// The one list of formats the tool knows.
#include "cartpack/format_table.h"

#include <algorithm>
#include <array>

#include "codecs/codec_words.h"

namespace cartpack {
namespace {

// sprite and nametable have no second encoder: their greedy streams are already the
// shortest (tests/codecs/optimal_test.cpp shows it exhaustively).
constexpr std::array formats{
    codec_format{"default", decode_default, encode_default, encode_default_optimal, 1, buffer_size},
    codec_format{"gb", decode_gb, encode_gb, encode_gb_optimal, 1, buffer_size},
    codec_format{"rampart", decode_rampart, encode_rampart, encode_rampart_optimal, 1, buffer_size},
    codec_format{"gyruss", decode_gyruss, encode_gyruss, encode_gyruss_optimal, 1, buffer_size},
    codec_format{"oni2", decode_oni2, encode_oni2, encode_oni2_optimal, 1, oni2_max_plain_length},
    codec_format{"sprite", decode_sprite, encode_sprite, encode_sprite, sprite_group_size, buffer_size},
    codec_format{"nametable", decode_nametable, encode_nametable, encode_nametable, nametable_group_size, buffer_size},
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
