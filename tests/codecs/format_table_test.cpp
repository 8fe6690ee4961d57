// The format table and the rule every encoder shares: a plain length the format cannot
// count is input_too_long, before any other check; the longest it can count is taken.
// Every row's encoders are reached through run_encoder, the workspace ones too.
#include <gtest/gtest.h>

#include <vector>

#include "cartpack/format_table.h"
#include "codecs/lz_members.h"

namespace cartpack {
namespace {

TEST(FormatTable, EveryEncoderRefusesWhatItsFormatCannotCount) {
  std::vector<std::uint8_t> stream(4 * buffer_size);
  for (const codec_format& format : codec_formats()) {
    SCOPED_TRACE(std::string(format.name));
    EXPECT_EQ(find_format(format.name), &format);
    const std::vector<std::uint8_t> longest(format.max_plain_length / format.plain_multiple * format.plain_multiple,
                                            0x41);
    lz_family_workspace& work = test::shared_lz_workspace();
    for (const bool optimal : {false, true}) {
      EXPECT_EQ(run_encoder(format, optimal, longest, stream, work).status, codec_status::ok);
      // One more group (or byte): too long, even where it also is no whole number of groups.
      for (const std::size_t extra : {std::size_t{1}, format.plain_multiple}) {
        const std::vector<std::uint8_t> too_long(format.max_plain_length + extra, 0x41);
        EXPECT_EQ(run_encoder(format, optimal, too_long, stream, work).status, codec_status::input_too_long)
            << "extra " << extra;
      }
    }
    // A row has plain encoders or workspace ones, never both; a workspace row's one
    // encoder serves as the shortest-stream one too.
    EXPECT_NE(format.encode == nullptr, format.encode_in_workspace == nullptr);
    EXPECT_NE(format.encode_optimal == nullptr, format.encode_optimal_in_workspace == nullptr);
    EXPECT_EQ(format.encode_in_workspace, format.encode_optimal_in_workspace);
  }
  EXPECT_EQ(find_format("decode"), nullptr);  // formats go by name; command words are the driver's
}

}  // namespace
}  // namespace cartpack
