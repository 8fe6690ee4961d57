// The script's command words: every format of the codec table is found by its two words,
// the main format by the bare ones, and no other word names a command.
#include <gtest/gtest.h>

#include <string>

#include "driver/commands.h"

namespace cartpack {
namespace {

TEST(Commands, EveryFormatIsFoundByItsWords) {
  for (const codec_format& format : codec_formats()) {
    SCOPED_TRACE(std::string(format.name));
    const std::string suffix = format.name == "default" ? std::string() : std::string(1, '_').append(format.name);
    const format_command decode = find_command("decode" + suffix);
    const format_command encode = find_command("encode" + suffix);
    EXPECT_EQ(decode.format, &format);
    EXPECT_EQ(decode.verb, command_verb::decode);
    EXPECT_EQ(encode.format, &format);
    EXPECT_EQ(encode.verb, command_verb::encode);
  }
}

TEST(Commands, NoOtherWordNamesAFormat) {
  for (const char* word : {"decode_default", "encode_default", "Decode", "decode_", "decode_GB", "decodegb", "gb",
                           "decode_gb ", "scan_sprite", ""}) {
    EXPECT_EQ(find_command(word).format, nullptr) << '"' << word << '"';
  }
}

}  // namespace
}  // namespace cartpack
