// Images as large as GBA cartridges (32 MiB): a GBA block encoded near the end and
// decoded back, the same script as a dry run and as a BPS patch, and the image that an
// encode would grow past 32 MiB left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cartpack/gba.h"
#include "cli/run_tool.h"
#include "finish/patch_appliers.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr std::size_t mib_32 = 0x2000000;

// 32 MiB, mostly zeros, with some text near the end so the image is not all alike.
std::vector<std::uint8_t> cartridge_image() {
  std::vector<std::uint8_t> image(mib_32, 0);
  const std::vector<std::uint8_t> text = test::make_corpus(test::corpus_kind::text, 0x1000, 3);
  std::copy(text.begin(), text.end(), image.end() - 0x3000);
  return image;
}

TEST(LargeImage, A32MiBImageEndToEnd) {
  const std::vector<std::uint8_t> image = cartridge_image();
  const std::vector<std::uint8_t> plain = test::make_corpus(test::corpus_kind::tiles, 0x2000, 5);
  // The block ends at the last bytes of the image; the decode reads it back from there.
  std::vector<std::uint8_t> stream(gba_lz77_max_stream_length);
  stream.resize(encode_gba_lz77(plain, stream, test::workspace()).stream_length);
  ASSERT_GT(stream.size(), 16u);
  const std::size_t offset = mib_32 - stream.size();
  const std::string script = "encode_gba_lz77 " + hex_number(offset) + " 2000000 p.bin decode_gba_lz77 " +
                             hex_number(offset) + " back.bin";
  const std::string report = "p.bin: " + hex_number(offset) + " ==> 2000000 || 2000000\n" + hex_number(offset) +
                             " 2000000\n";
  std::vector<std::uint8_t> expected = image;
  std::copy(stream.begin(), stream.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));

  const fs::path folder = make_scratch_folder();
  write_file(folder / "p.bin", plain);
  write_text(folder / "s.txt", script);
  struct mode_case {
    std::vector<std::string> options;
    const char* what;
  };
  const mode_case modes[] = {{{}, "in place"}, {{"--dry-run"}, "a dry run"}, {{"--patch", "hack.bps"}, "a patch"}};
  for (const mode_case& mode : modes) {
    SCOPED_TRACE(mode.what);
    write_file(folder / "rom.bin", image);
    std::vector<std::string> arguments = mode.options;
    arguments.insert(arguments.end(), {"rom.bin", "s.txt"});
    const tool_run run = run_tool(folder, arguments);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, report);
    const bool in_place = mode.options.empty();
    const bool dry = !in_place && mode.options[0] == "--dry-run";
    EXPECT_TRUE(read_file(folder / "rom.bin") == (in_place ? expected : image));
    // A dry run writes no decoded file; a patch run writes it as usual.
    EXPECT_EQ(fs::exists(folder / "back.bin"), !dry);
    if (!dry) {
      EXPECT_EQ(read_file(folder / "back.bin"), plain);
    }
    if (!in_place && !dry) {
      const applied_patch applied = apply_bps(image, read_file(folder / "hack.bps"));
      EXPECT_EQ(applied.error, "");
      EXPECT_TRUE(applied.target == expected);
    }
    fs::remove(folder / "back.bin");
    fs::remove(folder / "hack.bps");
  }
  fs::remove_all(folder);
}

// The checksum step reads a 32 MiB image whole: the header at 7fc0 takes the sum.
TEST(LargeImage, TheChecksumOfA32MiBImage) {
  std::vector<std::uint8_t> image = cartridge_image();
  const std::string title = "CARTPACK LARGE IMAGE ";
  std::copy(title.begin(), title.end(), image.begin() + 0x7fc0);
  image[0x7fc0 + 0x15] = 0x20;  // LoROM
  image[0x7fc0 + 0x3d] = 0x80;  // reset vector 8000
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.bin", image);
  write_file(folder / "p.bin", std::vector<std::uint8_t>(0x10, 0x41));
  write_text(folder / "s.txt", "encode_rampart 1fffff0 2000000 p.bin");
  const tool_run run = run_tool(folder, {"--fix-checksum", "rom.bin", "s.txt"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err.rfind("Checksum: LoROM header at 7fc0: ", 0), 0u) << run.err;
  const std::vector<std::uint8_t> after = read_file(folder / "rom.bin");
  ASSERT_EQ(after.size(), mib_32);
  // The checksum and its complement make ffff.
  const unsigned complement = after[0x7fdc] | after[0x7fdd] << 8;
  const unsigned checksum = after[0x7fde] | after[0x7fdf] << 8;
  EXPECT_EQ(checksum ^ complement, 0xffffu);
  fs::remove_all(folder);
}

// A block that would end past 32 MiB is refused in every mode, the image's size kept;
// one that ends exactly there is written.
TEST(LargeImage, NoEncodeGrowsAnImagePast32MiB) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "p.bin", std::vector<std::uint8_t>(0x10, 0x41));
  // The rampart stream of 16 A's is 3 bytes: a run and the end byte.
  write_text(folder / "s.txt", "encode_rampart 8000000 9000000 p.bin encode_rampart 1fffffe 3000000 p.bin "
                               "encode_rampart 1fffffd 2000000 p.bin");
  const std::string errors =
      "Error: encode_rampart at 8000000: the block would end at 8000003, past 2000000 (32 MiB), the most an image "
      "grows to; nothing written (a GBA ROM address? name the map with --map gba)\n"
      "Error: encode_rampart at 1fffffe: the block would end at 2000001, past 2000000 (32 MiB), the most an image "
      "grows to; nothing written\n";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--dry-run"}, {"--patch", "hack.bps"}}) {
    SCOPED_TRACE(options.empty() ? "in place" : options[0]);
    write_file(folder / "rom.bin", std::vector<std::uint8_t>(0x1000, 0));
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"rom.bin", "s.txt"});
    const tool_run run = run_tool(folder, arguments);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "p.bin: 1fffffd ==> 2000000 || 2000000\n");
    // A patch run says what it wrote after these.
    EXPECT_EQ(run.err.substr(0, errors.size()), errors);
    EXPECT_TRUE(run.err.ends_with("Problem: Check error log!\n")) << run.err;
    EXPECT_EQ(fs::file_size(folder / "rom.bin"), options.empty() ? mib_32 : 0x1000u);
    fs::remove(folder / "hack.bps");
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace cartpack
