// The format table and the rule every encoder shares: a plain length the format cannot
// count is input_too_long, before any other check; the longest it can count is taken.
// Both of every row's encoders.
#include <gtest/gtest.h>

#include <vector>

#include "cartpack/format_table.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

TEST(FormatTable, EveryEncoderRefusesWhatItsFormatCannotCount) {
  std::vector<std::uint8_t> stream(4 * buffer_size);
  for (const codec_format& format : codec_formats()) {
    SCOPED_TRACE(std::string(format.name));
    EXPECT_EQ(find_format(format.name), &format);
    // Both encoders, a workspace they fit, and a stream room of at least a block.
    ASSERT_NE(format.encode, nullptr);
    ASSERT_NE(format.encode_optimal, nullptr);
    EXPECT_LE(format.workspace_size, encoder_workspace_size);
    EXPECT_GE(format.max_stream_length, buffer_size);
    const std::vector<std::uint8_t> longest(format.max_plain_length / format.plain_multiple * format.plain_multiple,
                                            0x41);
    for (const bool optimal : {false, true}) {
      SCOPED_TRACE(optimal ? "shortest" : "original");
      encoder_fn* const encode = optimal ? format.encode_optimal : format.encode;
      EXPECT_EQ(encode(longest, stream, test::workspace()).status, codec_status::ok);
      // One more group (or byte): too long, even where it also is no whole number of groups.
      for (const std::size_t extra : {std::size_t{1}, format.plain_multiple}) {
        const std::vector<std::uint8_t> too_long(format.max_plain_length + extra, 0x41);
        EXPECT_EQ(encode(too_long, stream, test::workspace()).status, codec_status::input_too_long)
            << "extra " << extra;
      }
    }
  }
  EXPECT_EQ(find_format("decode"), nullptr);  // formats go by name; command words are the driver's
}

}  // namespace
}  // namespace cartpack
