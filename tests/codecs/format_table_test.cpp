// The format table and the rule every encoder shares: a plain length the format cannot
// count is input_too_long, before any other check; the longest it can count is taken.
#include <gtest/gtest.h>

#include <vector>

#include "cartpack/format_table.h"

namespace cartpack {
namespace {

TEST(FormatTable, EveryEncoderRefusesWhatItsFormatCannotCount) {
  std::vector<std::uint8_t> stream(4 * buffer_size);
  for (const codec_format& format : codec_formats()) {
    SCOPED_TRACE(std::string(format.name));
    EXPECT_EQ(find_format(format.name), &format);
    const std::vector<std::uint8_t> longest(format.max_plain_length / format.plain_multiple * format.plain_multiple,
                                            0x41);
    EXPECT_EQ(format.encode(longest, stream).status, codec_status::ok);
    // One more group (or byte): too long, even where it also is no whole number of groups.
    for (const std::size_t extra : {std::size_t{1}, format.plain_multiple}) {
      const std::vector<std::uint8_t> too_long(format.max_plain_length + extra, 0x41);
      EXPECT_EQ(format.encode(too_long, stream).status, codec_status::input_too_long) << "extra " << extra;
    }
  }
  EXPECT_EQ(find_format("decode"), nullptr);  // formats go by name; command words are the driver's
}

}  // namespace
}  // namespace cartpack
