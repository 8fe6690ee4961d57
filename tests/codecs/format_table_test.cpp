// The format table and the rule every encoder shares: a plain length the format cannot
// count is input_too_long, before any other check; the longest it can count is taken.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cartpack/format_table.h"
#include "cartpack/gba.h"

namespace cartpack {
namespace {

TEST(FormatTable, EveryEncoderRefusesWhatItsFormatCannotCount) {
  std::vector<std::uint8_t> stream(4 * buffer_size);
  const auto work = std::make_unique<gba_workspace>();
  for (const codec_format& format : codec_formats()) {
    SCOPED_TRACE(std::string(format.name));
    EXPECT_EQ(find_format(format.name), &format);
    // Exactly one kind of encoder, and a stream room of at least a block.
    EXPECT_EQ(format.encode == nullptr, format.encode_in != nullptr);
    EXPECT_EQ(format.encode_optimal == nullptr, format.encode_optimal_in != nullptr);
    EXPECT_GE(format.max_stream_length, buffer_size);
    const std::vector<std::uint8_t> longest(format.max_plain_length / format.plain_multiple * format.plain_multiple,
                                            0x41);
    for (const bool optimal : {false, true}) {
      SCOPED_TRACE(optimal ? "shortest" : "original");
      EXPECT_EQ(encode_block(format, optimal, longest, stream, *work).status, codec_status::ok);
      // One more group (or byte): too long, even where it also is no whole number of groups.
      for (const std::size_t extra : {std::size_t{1}, format.plain_multiple}) {
        const std::vector<std::uint8_t> too_long(format.max_plain_length + extra, 0x41);
        EXPECT_EQ(encode_block(format, optimal, too_long, stream, *work).status, codec_status::input_too_long)
            << "extra " << extra;
      }
    }
  }
  EXPECT_EQ(find_format("decode"), nullptr);  // formats go by name; command words are the driver's
}

}  // namespace
}  // namespace cartpack
