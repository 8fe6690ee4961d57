// The command words of every format.
#include "driver/commands.h"

#include <array>
#include <cassert>
#include <cstddef>

namespace cartpack {
namespace {

struct command_words {
  std::string_view format;
  std::string_view decode_word;
  std::string_view encode_word;
};

// The main format takes the bare words; the others are named after their format.
constexpr std::array words{
    command_words{"default", "decode", "encode"},
    command_words{"gb", "decode_gb", "encode_gb"},
    command_words{"rampart", "decode_rampart", "encode_rampart"},
    command_words{"gyruss", "decode_gyruss", "encode_gyruss"},
    command_words{"oni2", "decode_oni2", "encode_oni2"},
    command_words{"sprite", "decode_sprite", "encode_sprite"},
    command_words{"nametable", "decode_nametable", "encode_nametable"},

    command_words{"lz1", "decode_lz1", "encode_lz1"},
    command_words{"lz2", "decode_lz2", "encode_lz2"},
    command_words{"lz3", "decode_lz3", "encode_lz3"},
    command_words{"lz5", "decode_lz5", "encode_lz5"},
    command_words{"hal", "decode_hal", "encode_hal"},
};

std::array<format_command, words.size()> make_commands() {
  std::array<format_command, words.size()> commands{};
  for (std::size_t k = 0; k < words.size(); ++k) {
    const codec_format* const format = find_format(words[k].format);
    assert(format != nullptr && format == &codec_formats()[k]);
    commands[k] = format_command{*format, words[k].decode_word, words[k].encode_word};
  }
  return commands;
}

}  // namespace

std::span<const format_command> format_commands() {
  static const std::array<format_command, words.size()> commands = make_commands();
  return commands;
}

}  // namespace cartpack
