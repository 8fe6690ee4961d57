// The one list of formats the tool knows.
#include "cartpack/format_table.h"

#include <algorithm>
#include <array>

#include "cartpack/gba.h"
#include "codecs/codec_words.h"

namespace cartpack {
namespace {

// The GBA BIOS formats' encoders over the one workspace the caller keeps for them all.
encode_result gba_lz77_greedy(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                              gba_workspace& work) {
  return encode_gba_lz77(plain, stream, work.lz77);
}
encode_result gba_lz77_shortest(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                gba_workspace& work) {
  return encode_gba_lz77_optimal(plain, stream, work.lz77_optimal);
}
encode_result gba_rl_greedy(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, gba_workspace&) {
  return encode_gba_rl(plain, stream);
}
encode_result gba_rl_shortest(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                              gba_workspace& work) {
  return encode_gba_rl_optimal(plain, stream, work.rl_optimal);
}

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

    // The GBA BIOS formats: encoders over the caller's workspace, streams past a block.
    codec_format{.name = "gba_lz77", .decode = decode_gba_lz77, .encode = nullptr, .encode_optimal = nullptr,
                 .plain_multiple = 1, .max_plain_length = buffer_size, .encode_in = gba_lz77_greedy,
                 .encode_optimal_in = gba_lz77_shortest, .max_stream_length = gba_lz77_max_stream_length,
                 .stream_alignment = gba_stream_alignment},
    codec_format{.name = "gba_rl", .decode = decode_gba_rl, .encode = nullptr, .encode_optimal = nullptr,
                 .plain_multiple = 1, .max_plain_length = buffer_size, .encode_in = gba_rl_greedy,
                 .encode_optimal_in = gba_rl_shortest, .max_stream_length = gba_rl_max_stream_length,
                 .stream_alignment = gba_stream_alignment},
};

// Every name fits a command word's room.
static_assert(std::ranges::all_of(formats, [](const codec_format& format) {
  return format.name.size() <= longest_format_name;
}));

}  // namespace

std::span<const codec_format> codec_formats() { return formats; }

encode_result encode_block(const codec_format& format, bool optimal, std::span<const std::uint8_t> plain,
                           std::span<std::uint8_t> stream, gba_workspace& work) {
  if (format.encode_in != nullptr) return (optimal ? format.encode_optimal_in : format.encode_in)(plain, stream, work);
  return (optimal ? format.encode_optimal : format.encode)(plain, stream);
}

const codec_format* find_format(std::string_view name) {
  for (const codec_format& format : formats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

}  // namespace cartpack
