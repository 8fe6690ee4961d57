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

    // The Nintendo 3-bit command family and HAL's member of it: one encoder each, the
    // shortest stream, over the caller's lz_family_workspace.
    codec_format{"lz1", decode_lz1, nullptr, nullptr, 1, buffer_size, encode_lz1, encode_lz1, true},
    codec_format{"lz2", decode_lz2, nullptr, nullptr, 1, buffer_size, encode_lz2, encode_lz2, true},
    codec_format{"lz3", decode_lz3, nullptr, nullptr, 1, buffer_size, encode_lz3, encode_lz3, true},
    codec_format{"lz5", decode_lz5, nullptr, nullptr, 1, buffer_size, encode_lz5, encode_lz5, true},
    codec_format{"hal", decode_hal, nullptr, nullptr, 1, buffer_size, encode_hal, encode_hal, true},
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

encode_result run_encoder(const codec_format& format, bool optimal, std::span<const std::uint8_t> plain,
                          std::span<std::uint8_t> stream, lz_family_workspace& work) {
  lz_encoder_fn* const in_workspace = optimal ? format.encode_optimal_in_workspace : format.encode_in_workspace;
  if (in_workspace != nullptr) return in_workspace(plain, stream, work);
  return (optimal ? format.encode_optimal : format.encode)(plain, stream);
}

}  // namespace cartpack
