// The driver's command table: every format of the codec table has its two words, the
// main format the bare ones, and no word is taken twice.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "driver/commands.h"

namespace cartpack {
namespace {

TEST(Commands, EveryFormatHasItsWords) {
  const std::span<const codec_format> formats = codec_formats();
  const std::span<const format_command> commands = format_commands();
  ASSERT_EQ(commands.size(), formats.size());
  std::set<std::string_view> words;
  for (std::size_t k = 0; k < formats.size(); ++k) {
    EXPECT_EQ(commands[k].name, formats[k].name);
    EXPECT_EQ(commands[k].decode, formats[k].decode);
    EXPECT_EQ(commands[k].encode, formats[k].encode);
    EXPECT_EQ(commands[k].encode_in_workspace, formats[k].encode_in_workspace);
    EXPECT_EQ(commands[k].plain_multiple, formats[k].plain_multiple);
    EXPECT_EQ(commands[k].max_plain_length, formats[k].max_plain_length);
    EXPECT_TRUE(words.insert(commands[k].decode_word).second) << commands[k].decode_word;
    EXPECT_TRUE(words.insert(commands[k].encode_word).second) << commands[k].encode_word;
    if (formats[k].name != "default") {
      EXPECT_EQ(commands[k].decode_word, "decode_" + std::string(formats[k].name));
      EXPECT_EQ(commands[k].encode_word, "encode_" + std::string(formats[k].name));
    }
  }
  EXPECT_EQ(commands[0].decode_word, "decode");
  EXPECT_EQ(commands[0].encode_word, "encode");
}

}  // namespace
}  // namespace cartpack
