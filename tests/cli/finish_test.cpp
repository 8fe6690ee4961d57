// Finishing a hack: --fix-checksum writes the header's checksum after the script, and
// --patch leaves the image alone and writes a patch that gives what the script made.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/run_tool.h"
#include "finish/patch_appliers.h"
#include "support/hex.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// Every encode in these tests stores these four bytes with encode_rampart or, in one test, the lz
// family. The five-byte stream on the next line is what encode_rampart must give, so a block at
// 100 ends at 105.
const std::vector<std::uint8_t> plain_abbb = from_hex("41 42 42 42");
const std::vector<std::uint8_t> stream_abbb = from_hex("81 41 03 42 ff");
// Offset of the header in an image without a copier header. Behind one of 512 bytes the same
// header lies at 200 + 7fc0 = 81c0, so the helpers below take the copier size or the header's
// place as an argument.
constexpr std::size_t header_at = 0x7fc0;  // LoROM

// A 128 KiB LoROM image (or of size): a printable title, map mode 20, a reset vector at
// 8000, and the checksum fields as an unfixed image holds them.
std::vector<std::uint8_t> lorom_image(bool with_header = true, std::size_t size = 0x20000) {
  // Filled with a pattern rather than zeros, so a sum that skips or repeats a stretch is likely to
  // come out different. The i / 251 term shifts the pattern, which would otherwise repeat every
  // 256 bytes. The size must be at least 0x8000, as both branches write up to that bank's end.
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
  // Zeros take the place of the title, map mode and reset vector, so the tool has no header to
  // find at 7fc0.
  if (!with_header) {
    std::fill(image.begin() + 0x7f00, image.begin() + 0x8000, std::uint8_t{0});
    return image;
  }
  // Exactly 21 characters, spaces included, so the title fills 7fc0 to 7fd4 and stops just before
  // the map mode at 7fd5.
  const std::string title = "CARTPACK TEST ROM    ";
  std::copy(title.begin(), title.end(), image.begin() + header_at);
  image[header_at + 0x15] = 0x20;
  // Both fields are stored low byte first. They do not add up to ffff, as a true pair does, and
  // the tool's report must name the old value as 5678.
  image[header_at + 0x1c] = 0x34;  // complement 1234 and checksum 5678, both wrong
  image[header_at + 0x1d] = 0x12;
  image[header_at + 0x1e] = 0x78;
  image[header_at + 0x1f] = 0x56;
  image[header_at + 0x3c] = 0x00;
  image[header_at + 0x3d] = 0x80;
  return image;
}

// The checksum the plain way: every byte after the copier header summed, the complement
// counted as ffff and the checksum as 0000 (a power of two in size needs no mirroring, nor
// does a size that is not whole 32 KiB banks).
std::uint16_t plain_checksum(std::vector<std::uint8_t> image, std::size_t copier_size = 0) {
  // With a 512-byte copier header the fields are patched behind it, and the sum below starts after
  // it too, so none of its bytes count.
  const std::size_t at = copier_size + header_at;
  // Any checksum and its complement add the same amount, since each byte and its inverse make ff:
  // two pairs give 1fe, just as ff ff 00 00 does. Storing the result therefore does not change the
  // sum it was taken from. The old fields must be replaced before summing, or their wrong values
  // would count.
  image[at + 0x1c] = image[at + 0x1d] = 0xff;
  image[at + 0x1e] = image[at + 0x1f] = 0x00;
  unsigned sum = 0;
  for (std::size_t i = copier_size; i < image.size(); ++i) sum += image[i];
  // Only the low 16 bits are kept. Even 8 MiB of ff bytes sums to less than 2^32, so the unsigned
  // total does not wrap first.
  return static_cast<std::uint16_t>(sum);
}

// The image as the tool leaves it when it writes checksum into the LoROM header at at.
std::vector<std::uint8_t> with_checksum(std::vector<std::uint8_t> image, std::uint16_t checksum,
                                        std::size_t at = header_at) {
  // The complement goes first, then the checksum, each low byte first: 1234 is stored as cb ed 34
  // 12. ~ works on a promoted int, so the masks drop the upper bits it sets.
  image[at + 0x1c] = static_cast<std::uint8_t>(~checksum & 0xff);
  image[at + 0x1d] = static_cast<std::uint8_t>((~checksum >> 8) & 0xff);
  image[at + 0x1e] = static_cast<std::uint8_t>(checksum & 0xff);
  image[at + 0x1f] = static_cast<std::uint8_t>(checksum >> 8);
  return image;
}

// Copies over bytes that are already there and never grows the image, so a caller placing a block
// past the end must resize first.
std::vector<std::uint8_t> with_block(std::vector<std::uint8_t> image, std::size_t offset) {
  std::copy(stream_abbb.begin(), stream_abbb.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  return image;
}

// Always four digits for a 16-bit value, with leading zeros: 5 gives 0005. The report lines are
// compared exactly, so a checksum with a high zero digit depends on this padding.
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// GoogleTest builds a new fixture for each test, so each test has its own scratch folder. Runs
// inside one test share it, which is why loops write rom.bin again before a run that may change
// it.
struct finish_fixture : ::testing::Test {
  fs::path folder = make_scratch_folder();
  // Replaces script.txt on each call and puts the options before the image and script names. The
  // image and plain files must already be in the folder.
  tool_run run(const std::vector<std::string>& options, std::string_view script) {
    write_text(folder / "script.txt", script);
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"rom.bin", "script.txt"});
    return run_tool(folder, arguments);
  }
};

using FixChecksum = finish_fixture;
using Patch = finish_fixture;

TEST_F(FixChecksum, WritesTheSumOfTheChangedImage) {
  write_file(folder / "rom.bin", lorom_image());
  write_file(folder / "plain.bin", plain_abbb);
  const tool_run result = run({"--fix-checksum"}, "encode_rampart 100 200 plain.bin");
  // The block goes in before the sum is taken, since the tool must sum the image as the script
  // left it, not as it started.
  std::vector<std::uint8_t> expected = with_block(lorom_image(), 0x100);
  const std::uint16_t checksum = plain_checksum(expected);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "plain.bin: 100 ==> 105 || 200\n");
  EXPECT_EQ(result.err, "Checksum: LoROM header at 7fc0: 5678 -> " + hex4(checksum) + "\n");
  EXPECT_EQ(read_file(folder / "rom.bin"), with_checksum(expected, checksum));
}

TEST_F(FixChecksum, LzFamilyBlocksToo) {
  write_file(folder / "plain.bin", plain_abbb);
  for (const char* format : {"lz1", "lz2", "lz3", "lz5", "hal"}) {
    SCOPED_TRACE(format);
    write_file(folder / "rom.bin", lorom_image());
    const tool_run result = run({"--fix-checksum"}, "encode_" + std::string(format) + " 100 200 plain.bin");
    // The stream's length differs by format, so both the expected image and the end address in the
    // report come from the encoder's own output rather than a fixed number.
    const std::vector<std::uint8_t> stream = encoded_as(format, plain_abbb);
    std::vector<std::uint8_t> expected = lorom_image();
    std::copy(stream.begin(), stream.end(), expected.begin() + 0x100);
    const std::uint16_t checksum = plain_checksum(expected);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "plain.bin: 100 ==> " + hex_number(0x100 + stream.size()) + " || 200\n");
    EXPECT_EQ(result.err, "Checksum: LoROM header at 7fc0: 5678 -> " + hex4(checksum) + "\n");
    EXPECT_EQ(read_file(folder / "rom.bin"), with_checksum(expected, checksum));
  }
}

TEST_F(FixChecksum, TheLineSaysWhenEmulatorsTakeTheImageOtherwise) {
  write_file(folder / "plain.bin", plain_abbb);
  std::vector<std::uint8_t> copier(512, 0x77);
  std::vector<std::uint8_t> headered = lorom_image();
  // The copier header shifts every offset in the file by 200. The script's 20210 is thus 20010 in
  // the image proper, and the five-byte block ends at 20015, the size the message gives.
  headered.insert(headered.begin(), copier.begin(), copier.end());
  struct emulator_case {
    const char* what;
    std::vector<std::uint8_t> image;
    const char* script;
    std::size_t copier_size;
    const char* line;  // the checksum line past "-> XXXX"
  };
  // The grown cases end at the start of the block plus five bytes: 20010 gives 20015 and 800000
  // gives 800005. Neither is a whole number of 32 KiB banks, so that note appears, while the
  // untouched 8 MiB image gets only the warning.
  const emulator_case cases[] = {
      {"grown past the end", lorom_image(), "encode_rampart 20010 20020 plain.bin", 0,
       " (the image is 20015 bytes, not whole 32 KiB banks: every byte summed once, as emulators do)"},
      {"behind a copier header, grown", headered, "encode_rampart 20210 20220 plain.bin", 512,
       " (the image is 20015 bytes after its copier header, not whole 32 KiB banks: every byte summed once, as "
       "emulators do)"},
      {"8 MiB with its header at 7fc0", lorom_image(true, 0x800000), "encode_rampart 100 200 plain.bin", 0,
       " (warning: emulators read an image over 4 MiB as ExLoROM and compare the checksum of the header at 407fc0)"},
      {"both", lorom_image(true, 0x800000), "encode_rampart 800000 800010 plain.bin", 0,
       " (the image is 800005 bytes, not whole 32 KiB banks: every byte summed once, as emulators do; warning: "
       "emulators read an image over 4 MiB as ExLoROM and compare the checksum of the header at 407fc0)"},
  };
  for (const emulator_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(folder / "rom.bin", c.image);
    const tool_run result = run({"--fix-checksum"}, c.script);
    std::vector<std::uint8_t> expected = c.image;
    // "encode_rampart " is 15 characters, so the substring starts at the block's offset, and stoul
    // stops at the space after it. A script here that began with another command would break this.
    const std::size_t block_at = std::stoul(std::string(c.script).substr(15), nullptr, 16);
    // Grows the image only when the block runs past its end, and fills any gap with zeros: a block
    // at 20010 leaves 20000 to 2000f zero. The max keeps a block in place from shortening the
    // image.
    expected.resize(std::max(expected.size(), block_at + stream_abbb.size()));
    expected = with_block(expected, block_at);
    const std::uint16_t checksum = plain_checksum(expected, c.copier_size);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "Checksum: LoROM header at " + hex_number(c.copier_size + header_at) + ": 5678 -> " +
                              hex4(checksum) + c.line + "\n");
    EXPECT_EQ(read_file(folder / "rom.bin"), with_checksum(expected, checksum, c.copier_size + header_at));
  }
}

TEST_F(FixChecksum, ChangesNothingWithoutAChangeAHeaderOrInADryRun) {
  write_file(folder / "plain.bin", plain_abbb);
  struct checksum_case {
    std::vector<std::string> options;
    std::vector<std::uint8_t> image;
    const char* script;
    int exit_status;
    std::string err;
    std::vector<std::uint8_t> after;
  };
  const std::vector<std::uint8_t> changed = with_block(lorom_image(), 0x100);
  // The first case leaves even a wrong checksum alone when the script changes nothing. The second
  // fails with status 1 yet keeps the encoded block in the image. The third must report the sum of
  // the image the script would have made, though the file stays as it was.
  const checksum_case cases[] = {
      {{"--fix-checksum"}, lorom_image(), "scan_sprite", 0,
       "Checksum: the run changed nothing in rom.bin, so its checksum was left as it was\n", lorom_image()},
      {{"--fix-checksum"}, lorom_image(false), "encode_rampart 100 200 plain.bin", 1,
       "Error: --fix-checksum: no cartridge header found in rom.bin (none, or more than one, at 7fc0, ffc0, 407fc0 "
       "or 40ffc0); no checksum written\nProblem: Check error log!\n",
       with_block(lorom_image(false), 0x100)},
      {{"--dry-run", "--fix-checksum"}, lorom_image(), "encode_rampart 100 200 plain.bin", 0,
       "Checksum: LoROM header at 7fc0: 5678 -> " + hex4(plain_checksum(changed)) + "\n", lorom_image()},
  };
  for (const checksum_case& c : cases) {
    SCOPED_TRACE(c.err);
    write_file(folder / "rom.bin", c.image);
    const tool_run result = run(c.options, c.script);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(read_file(folder / "rom.bin"), c.after);
  }
}

TEST_F(Patch, GivesWhatTheScriptMadeAndLeavesTheImageAlone) {
  // A block in place, a block past the end (the image grows), a decode that reads the new
  // bytes, and the checksum: all of it in the patch, none of it in the image.
  const std::string script =
      "encode_rampart 100 200 plain.bin encode_rampart 20010 20020 plain.bin decode_rampart 100 back.bin";
  // A run without --patch, in a folder of its own, makes the reference: its image, output and
  // error lines are what the patch runs are held to.
  const fs::path plain_run = make_scratch_folder();
  write_file(plain_run / "rom.bin", lorom_image());
  write_file(plain_run / "plain.bin", plain_abbb);
  write_text(plain_run / "script.txt", script);
  const tool_run expected_run = run_tool(plain_run, {"--fix-checksum", "rom.bin", "script.txt"});
  ASSERT_EQ(expected_run.exit_status, 0) << expected_run.err;
  const std::vector<std::uint8_t> expected = read_file(plain_run / "rom.bin");
  ASSERT_EQ(expected.size(), 0x20015u);

  // The upper-case extension shows that the kind of patch is chosen whatever the case of its
  // letters.
  for (const char* name : {"hack.ips", "hack.BPS"}) {
    SCOPED_TRACE(name);
    write_file(folder / "rom.bin", lorom_image());
    write_file(folder / "plain.bin", plain_abbb);
    // Taken after the image is written. Comparing contents alone would miss a tool that rewrote
    // the image with the same bytes; the time stamp shows that too.
    const auto stamp = fs::last_write_time(folder / "rom.bin");
    const tool_run result = run({"--patch", name, "--fix-checksum"}, script);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, expected_run.out);
    const std::vector<std::uint8_t> patch = read_file(folder / name);
    EXPECT_EQ(result.err, expected_run.err + "Patch: " + name + " written, " + hex_number(patch.size()) + " bytes\n");
    EXPECT_EQ(read_file(folder / "rom.bin"), lorom_image());
    EXPECT_EQ(fs::last_write_time(folder / "rom.bin"), stamp);
    EXPECT_EQ(read_file(folder / "back.bin"), plain_abbb);
    // "hack." is five characters, so index 5 is the extension's first letter: i for the IPS patch,
    // B for the BPS one.
    const applied_patch applied = name[5] == 'i' ? apply_ips(lorom_image(), patch) : apply_bps(lorom_image(), patch);
    EXPECT_EQ(applied.error, "");
    EXPECT_EQ(applied.target, expected);
  }
}

TEST_F(Patch, AnEmptyRunWritesAnEmptyPatchAndADryRunNone) {
  write_file(folder / "rom.bin", lorom_image());
  const tool_run result = run({"--patch", "empty.ips"}, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "Patch: empty.ips written, 8 bytes (the run changed nothing: an empty patch)\n");
  // The smallest IPS patch: the word PATCH followed at once by EOF, with no records between.
  EXPECT_EQ(to_hex(read_file(folder / "empty.ips")), "50 41 54 43 48 45 4f 46");

  write_file(folder / "plain.bin", plain_abbb);
  const tool_run dry = run({"--dry-run", "--patch", "dry.ips"}, "encode_rampart 100 200 plain.bin");
  EXPECT_EQ(dry.exit_status, 0);
  // The size is in hex: 12 is 18 bytes, made of PATCH (5), one record with a 3-byte offset, a
  // 2-byte length and the 5 bytes of the block, then EOF (3).
  EXPECT_EQ(dry.err, "Patch: dry.ips would hold 12 bytes; nothing written (dry run)\n");
  EXPECT_FALSE(fs::exists(folder / "dry.ips"));
  EXPECT_EQ(read_file(folder / "rom.bin"), lorom_image());
}

TEST_F(Patch, MistakesAreRefusedBeforeAnythingIsLost) {
  write_file(folder / "rom.bin", lorom_image());
  write_file(folder / "plain.bin", plain_abbb);
  // A hard link gives the image a second name with a valid patch extension. Comparing names would
  // not reveal it, and writing the patch there could destroy the image.
  fs::create_hard_link(folder / "rom.bin", folder / "rom.ips");
  struct mistake_case {
    std::vector<std::string> options;
    int exit_status;
    const char* err;
  };
  // Status 2 goes with mistakes in the command line itself, where nothing ran, and status 1 with a
  // patch name that turns out to be the image.
  const mistake_case cases[] = {
      {{"--patch"}, 2, "Error: --patch needs the name of the patch to write (OUT.ips or OUT.bps); nothing ran\n"},
      {{"--patch", "hack.zip"}, 2,
       "Error: --patch hack.zip: the name must end in .ips or .bps, the kind of patch to write; nothing ran\n"},
      {{"--patch", "rom.ips"}, 1,
       "Error: --patch rom.ips is the same file as the image rom.bin; nothing written\nProblem: Check error log!\n"},
  };
  for (const mistake_case& c : cases) {
    SCOPED_TRACE(c.err);
    write_text(folder / "script.txt", "encode_rampart 100 200 plain.bin");
    std::vector<std::string> arguments = c.options;
    // A lone --patch must stay the last argument: with the names added, rom.bin would be taken as
    // the patch to write.
    if (c.options.size() > 1) arguments.insert(arguments.end(), {"rom.bin", "script.txt"});
    const tool_run result = run_tool(folder, arguments);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(read_file(folder / "rom.bin"), lorom_image());
  }

  // A working copy holds at most 32 MiB of image.
  write_file(folder / "big.bin", {});
  // One byte over the limit of 2000000 hex. Resizing the file avoids building 32 MiB in memory.
  // The script is the one left by the loop above.
  fs::resize_file(folder / "big.bin", 0x2000001);
  const tool_run big = run_tool(folder, {"--patch", "big.bps", "big.bin", "script.txt"});
  EXPECT_EQ(big.exit_status, 2);
  EXPECT_EQ(big.err, "Error: big.bin is larger than 2000000 bytes, the most a --patch run takes; nothing ran\n");
  EXPECT_FALSE(fs::exists(folder / "big.bps"));
}

// A name of exactly the longest the system takes (4095 bytes, as the tool is given it),
// through a chain of folders, ending in a last part of 255 bytes (the longest a part may
// be): the patch's temporary beside it must shorten its own last part to fit.
TEST_F(Patch, ANameAsLongAsTheSystemTakesIsWritten) {
  if (tool_under_wine()) GTEST_SKIP() << "Linux's PATH_MAX and NAME_MAX: the Linux build's case";
  constexpr std::size_t longest_name = 4095;
  constexpr std::size_t longest_part = 255;
  fs::path deepest = folder;
  // What remains for the folders in between, each counted with its separator; the 1 is the
  // separator before the patch's own name. A scratch folder of 20 bytes leaves 4095 - 20 - 1 - 255
  // = 3819.
  std::size_t left = longest_name - folder.string().size() - 1 - longest_part;
  for (char letter = 'a'; left > 0; ++letter) {
    // Folders of up to 255 bytes, each with its separator; the last takes what is left.
    const std::size_t part = left <= longest_part + 1 ? left - 1 : std::min(longest_part, left - 2);
    deepest /= std::string(part, letter);
    left -= part + 1;
  }
  fs::create_directories(deepest);
  // 251 letters and the four characters of .bps make the 255 bytes of the longest part.
  const fs::path patch = deepest / (std::string(longest_part - 4, 'p') + ".bps");
  // The test means nothing unless the name is exactly at the limit, so a wrong length stops it
  // here.
  ASSERT_EQ(patch.string().size(), longest_name);
  write_file(patch, from_hex("00"));  // an earlier patch, replaced whole

  write_file(folder / "rom.bin", lorom_image());
  write_file(folder / "plain.bin", plain_abbb);
  const tool_run result = run({"--patch", patch.string()}, "encode_rampart 100 200 plain.bin");
  EXPECT_EQ(result.exit_status, 0);
  const std::vector<std::uint8_t> written = read_file(patch);
  EXPECT_EQ(result.err, "Patch: " + patch.string() + " written, " + hex_number(written.size()) + " bytes\n");
  const applied_patch applied = apply_bps(lorom_image(), written);
  EXPECT_EQ(applied.error, "");
  EXPECT_EQ(applied.target, with_block(lorom_image(), 0x100));
  // Nothing else is left beside it.
  std::vector<fs::path> beside;
  // The earlier patch had the same name, so one entry is right: a second would be a temporary left
  // behind.
  for (const auto& entry : fs::directory_iterator(deepest)) beside.push_back(entry.path());
  EXPECT_EQ(beside, std::vector<fs::path>{patch});
  EXPECT_EQ(read_file(folder / "rom.bin"), lorom_image());
}

}  // namespace
}  // namespace cartpack::test
