// The command words of every format.
#include "driver/commands.h"

namespace cartpack {

format_command find_command(std::string_view word) {
  for (const command_verb verb : {command_verb::decode, command_verb::encode}) {
    for (const codec_format& format : codec_formats()) {
      if (make_command_word(verb, format).view() == word) return {&format, verb};
    }
  }
  return {nullptr, command_verb::decode};
}

}  // namespace cartpack
