// Scripts written in SNES and Game Boy addresses: each runs as the same script written in
// file offsets does (the same lines, files and image), under the map the image's header
// names, --map or a copier header; the errors of addresses that read no ROM; report and scan
// lines under --addresses snes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "cli/run_tool.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// A rampart block that decodes to "AAAB".
const std::vector<std::uint8_t> block = {0x03, 0x41, 0x81, 0x42, 0xff};

// The kind picks the image's size and header in make_image. gb and gba have branches of their own
// there and bare is left out by name, so a kind added here falls into the SNES branch and gets a
// LoROM header at 7fc0 unless make_image is taught otherwise.
enum class kind { lorom, hirom, lorom_copier, gb, gba, bare };

// A 64 KiB image (32 KiB for the Game Boy) with the block at 0, 4000, 8000 and c000, and the
// header its kind names; lorom_copier is the LoROM image behind 512 bytes; bare has none.
// The GBA image has no block at 0, where its header's branch lies.
std::vector<std::uint8_t> make_image(kind k) {
  // 0x10000 bytes are two LoROM banks or one HiROM bank, so the first offset past the end is
  // 10000, which the tables below write to and read from. The zero fill matters too: header bytes
  // not set below, such as the old checksums, are 0.
  std::vector<std::uint8_t> rom(k == kind::gb ? 0x8000 : 0x10000, 0);
  for (std::size_t at : {0x0, 0x4000, 0x8000, 0xc000}) {
    if (k == kind::gba && at == 0) continue;
    // In the 32 KiB Game Boy image the places 8000 and c000 lie outside the vector, so that image
    // holds two blocks, at 0 and 4000.
    if (at < rom.size()) std::copy(block.begin(), block.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
  }
  if (k == kind::gb) {
    const std::uint8_t logo[48] = {0xce, 0xed, 0x66, 0x66, 0xcc, 0x0d, 0x00, 0x0b, 0x03, 0x73, 0x00, 0x83,
                                   0x00, 0x0c, 0x00, 0x0d, 0x00, 0x08, 0x11, 0x1f, 0x88, 0x89, 0x00, 0x0e,
                                   0xdc, 0xcc, 0x6e, 0xe6, 0xdd, 0xdd, 0xd9, 0x99, 0xbb, 0xbb, 0x67, 0x63,
                                   0x6e, 0x0e, 0xec, 0xcc, 0xdd, 0xdc, 0x99, 0x9f, 0xbb, 0xb9, 0x33, 0x3e};
    // The 48 bytes fill 104-133, right up to the title at 134. GameBoyChecksumsAreFixed wipes this
    // same range to get an image without a logo.
    std::copy(std::begin(logo), std::end(logo), rom.begin() + 0x104);
    const char title[] = "ADDRESS TEST";
    // Twelve characters are copied, without the array's closing zero.
    std::copy(title, title + 12, rom.begin() + 0x134);
    std::uint8_t sum = 0;
    // The sum runs over 134-14c, so the title must already be in place. Its characters add up to
    // 870 and each of the 25 bytes takes off 1 more: 0 - 895 is 81 hex in 8 bits.
    for (std::size_t i = 0x134; i < 0x14d; ++i) sum = static_cast<std::uint8_t>(sum - rom[i] - 1);
    rom[0x14d] = sum;
  } else if (k == kind::gba) {
    rom[0x03] = 0xea;  // the top byte of the ARM branch at 0000
    // The complement check at bd is left at 0; GbaReportLinesChecksumAndRefusals expects that 00
    // as the old value in the checksum line.
    rom[0xb2] = 0x96;
  } else if (k != kind::bare) {
    // The header sits at the end of the first bank, 64 KiB long in HiROM and 32 KiB in LoROM.
    // lorom_copier uses 7fc0 as well, because its extra 512 bytes go in front afterwards.
    const std::size_t header = k == kind::hirom ? 0xffc0 : 0x7fc0;
    const char title[] = "ADDRESS TEST         ";
    // 21 characters, padded with spaces, reach header + 0x14, so the map byte at header + 0x15
    // follows directly.
    std::copy(title, title + 21, rom.begin() + static_cast<std::ptrdiff_t>(header));
    // The map byte has to agree with where the header lies: 21 for HiROM, 20 for LoROM.
    rom[header + 0x15] = k == kind::hirom ? 0x21 : 0x20;
    // This is the vector's high byte, at 7ffd or fffd; the low byte before it stays 0 from the
    // fill.
    rom[header + 0x3d] = 0x80;  // the reset vector, 8000
  }
  // Done last, so that everything written above moves together: the block at 0 is now at 200, the
  // one at 8000 at 8200, and the size is 10200, a multiple of 32 KiB plus 512.
  if (k == kind::lorom_copier) rom.insert(rom.begin(), 512, 0);
  return rom;
}

// Every file a folder holds, by name, the scripts aside.
std::map<std::string, std::vector<std::uint8_t>> files_in(const fs::path& folder) {
  // The map is sorted by name, so two folders compare equal whatever order the directory is listed
  // in. image.bin is among the entries, which makes the comparison cover the patched image as well
  // as the decoded files.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The two scripts of a pair differ by design and would make every comparison fail.
    if (name != "script.txt") files[name] = read_file(entry.path());
  }
  return files;
}

// Standard error without the lines an address word's notes add.
std::string without_address_notes(const std::string& err) {
  // The text is rebuilt line by line, each line ended with a newline again, so the order of the
  // kept lines stands and a last line without a newline would gain one.
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Addresses: ")) kept += line + "\n";
  }
  return kept;
}

// Both scripts run with the same options on the same kind of image. They must name the same output
// files and give their commands in the same order, since the report text and the folders are
// compared whole.
struct pair_case {
  const char* name;
  kind image;
  std::vector<std::string> options;
  const char* in_addresses;
  const char* in_offsets;
};

// The offsets are worked out by hand. LoROM: 01:C000 is 1 * 8000 + (C000 - 8000) = c000. HiROM:
// $C0:C000 is c000. Behind a copier header 200 is added: 81:8000 is 8000 + 200 = 8200, and C0:3E00
// is 4000. Game Boy: 01:4000 is 1 * 4000 + 0. GBA: 0A008000 less its mirror's start 0A000000 is
// 8000, while 0A000000 as a limit closes the mirror before it and is 2000000.
const pair_case pair_cases[] = {
    {"LoROM from its header: the ROM halves in banks 80-FF and 00-7D, a limit in the next bank, a write past the end",
     kind::lorom, {},
     "decode_rampart $80:8000 a.bin decode_rampart 81:8000 b.bin decode_rampart $008000 c.bin\n"
     "decode_rampart 80:C000 d.bin decode_rampart 01:C000 e.bin\n"
     "encode_rampart 80:8000 81:8000 a.bin encode_rampart $82:8000 82:9000 b.bin decode_rampart 82:8000 g.bin\n",
     "decode_rampart 0 a.bin decode_rampart 8000 b.bin decode_rampart 0 c.bin\n"
     "decode_rampart 4000 d.bin decode_rampart c000 e.bin\n"
     "encode_rampart 0 8000 a.bin encode_rampart 10000 11000 b.bin decode_rampart 10000 g.bin\n"},
    {"HiROM from its header: banks C0-FF, 40-7D and the upper halves of 00-3F and 80-BF", kind::hirom, {},
     "decode_rampart C0:0000 a.bin decode_rampart $C0:C000 b.bin decode_rampart 40:4000 c.bin\n"
     "decode_rampart 00:8000 d.bin decode_rampart $80C000 e.bin encode_rampart C0:8000 C0:9000 a.bin\n",
     "decode_rampart 0 a.bin decode_rampart c000 b.bin decode_rampart 4000 c.bin\n"
     "decode_rampart 8000 d.bin decode_rampart c000 e.bin encode_rampart 8000 9000 a.bin\n"},
    {"LoROM behind a copier header the size rule finds: addresses count past it, plain offsets do not",
     kind::lorom_copier, {},
     "decode_rampart 80:8000 a.bin decode_rampart 81:8000 b.bin decode_rampart 200 c.bin\n",
     "decode_rampart 200 a.bin decode_rampart 8200 b.bin decode_rampart 200 c.bin\n"},
    {"--no-copier-header and --map on the same image: addresses from the file's start", kind::lorom_copier,
     {"--no-copier-header", "--map", "lorom"},
     "decode_rampart 80:8200 a.bin decode_rampart 81:8200 b.bin\n",
     "decode_rampart 200 a.bin decode_rampart 8200 b.bin\n"},
    {"--copier-header and --map hirom on an image with no header of its own", kind::bare,
     {"--copier-header", "--map=hirom"},
     "decode_rampart C0:3E00 a.bin decode_rampart C0:7E00 b.bin\n",
     "decode_rampart 4000 a.bin decode_rampart 8000 b.bin\n"},
    {"Game Boy from its header: bank 0, and bank nn at 4000-7FFF (00:4000 is nn = 0 by the same rule)", kind::gb, {},
     "decode_rampart 00:0000 a.bin decode_rampart 01:4000 b.bin decode_rampart $00:4000 c.bin\n"
     "encode_rampart 01:4000 01:5000 a.bin\n",
     "decode_rampart 0 a.bin decode_rampart 4000 b.bin decode_rampart 0 c.bin\n"
     "encode_rampart 4000 5000 a.bin\n"},
    {"GBA from its header: each wait-state mirror, a smaller number as an offset, a mirror's end as the limit",
     kind::gba, {},
     "decode_rampart 08004000 a.bin decode_rampart 0A008000 b.bin decode_rampart 0C00C000 c.bin\n"
     "decode_rampart 4000 d.bin encode_rampart 08004000 0A000000 a.bin encode_rampart 0DFF0000 0E000000 b.bin\n",
     "decode_rampart 4000 a.bin decode_rampart 8000 b.bin decode_rampart c000 c.bin\n"
     "decode_rampart 4000 d.bin encode_rampart 4000 2000000 a.bin encode_rampart 1ff0000 2000000 b.bin\n"},
    {"--map gba on an image with no header: a limit inside a mirror is one past its block", kind::bare,
     {"--map", "gba"},
     "decode_rampart 0C000000 a.bin encode_rampart 0A008000 0C009000 a.bin decode_rampart 08008000 g.bin\n",
     "decode_rampart 0 a.bin encode_rampart 8000 9000 a.bin decode_rampart 8000 g.bin\n"},
};

// Run 0 takes the script in addresses, run 1 the one in offsets, each in a fresh folder so that
// neither sees the other's patched image or files. The checks wait until both have run.
TEST(Addresses, ScriptsInAddressesRunAsInFileOffsets) {
  for (const pair_case& c : pair_cases) {
    SCOPED_TRACE(c.name);
    tool_run runs[2];
    std::map<std::string, std::vector<std::uint8_t>> left[2];
    for (int i = 0; i < 2; ++i) {
      const fs::path folder = make_scratch_folder();
      write_file(folder / "image.bin", make_image(c.image));
      write_text(folder / "script.txt", i == 0 ? c.in_addresses : c.in_offsets);
      // The options go in front of the image and script names.
      std::vector<std::string> arguments = c.options;
      arguments.push_back("image.bin");
      arguments.push_back("script.txt");
      runs[i] = run_tool(folder, arguments);
      // The folder's contents must be read before it is removed below.
      left[i] = files_in(folder);
      fs::remove_all(folder);
    }
    // Without this check two runs that failed in the same way would pass as equal.
    EXPECT_EQ(runs[0].exit_status, 0) << runs[0].err;
    EXPECT_EQ(runs[0].exit_status, runs[1].exit_status);
    EXPECT_EQ(runs[0].out, runs[1].out);
    // The filter is put on the address run alone, so an address note printed for a script of plain
    // offsets fails the test.
    EXPECT_EQ(without_address_notes(runs[0].err), runs[1].err);
    EXPECT_EQ(left[0], left[1]);
    // At least image.bin and two decoded files must be there; two folders that both lack the
    // outputs would otherwise compare equal.
    EXPECT_GE(left[0].size(), 3u);
  }
}

// err is the whole of standard error, in order and to the byte, including the closing problem
// line.
struct error_case {
  const char* name;
  kind image;
  std::vector<std::string> options;
  const char* script;
  const char* err;
};

const error_case error_cases[] = {
    {"each kind of address that maps nowhere, and a decode past the end", kind::lorom, {},
     "decode_rampart $7E:0000 a.bin\n"
     "decode_rampart 00:2100\n"
     "decode_rampart 70:0000\n"
     "# a decode past the image's end, an encode there is fine\n"
     "decode_rampart 82:8000\n"
     "decode_rampart 100:8000\n"
     "encode_rampart 80:8000 7F:0000\n",
     "Error: decode_rampart: the offset $7E:0000 reads no byte of ROM under LoROM: banks 7E-7F are work RAM; the "
     "command did not run\n"
     "  word: $7E:0000 (line 1)\n"
     "Error: Unknown command\n"
     "  word: a.bin (line 1)\n"
     "Error: decode_rampart: the offset 00:2100 reads no byte of ROM under LoROM: banks 00-3F and 80-BF hold RAM "
     "mirrors, registers and expansion below 8000; the command did not run\n"
     "  word: 00:2100 (line 2)\n"
     "Error: decode_rampart: the offset 70:0000 reads no byte of ROM under LoROM: banks 70-7D and F0-FF are save RAM "
     "below 8000; the command did not run\n"
     "  word: 70:0000 (line 3)\n"
     "Error: decode_rampart: the offset 82:8000 is 10000 under LoROM, past the image's end (10000 bytes); the command "
     "did not run\n"
     "  word: 82:8000 (line 5)\n"
     "Error: decode_rampart: the offset 100:8000 reads no byte of ROM under LoROM: a SNES bank is at most FF; the "
     "command did not run\n"
     "  word: 100:8000 (line 6)\n"
     "Error: encode_rampart: the limit 7F:0000 reads no byte of ROM under LoROM: banks 7E-7F are work RAM; the "
     "command did not run\n"
     "  word: 7F:0000 (line 7)\n"
     "Problem: Check error log!\n"},
    {"no header and no --map: the error says how to name the map; plain offsets and malformed words as always",
     kind::bare, {},
     "decode_rampart C0:8000\ndecode_rampart $zz\n",
     "Error: decode_rampart: the offset C0:8000 is an address, but the image's map is not known: no Game Boy or SNES "
     "header is found in image.bin; name it with --map lorom|hirom|exlorom|exhirom|gb; the command did not run\n"
     "  word: C0:8000 (line 1)\n"
     "Error: decode_rampart: expected a hexadecimal offset, met \"$zz\"; the command did not run\n"
     "  word: $zz (line 2)\n"
     "Problem: Check error log!\n"},
    {"the assumed copier header is said once", kind::lorom_copier, {},
     "decode_rampart 80:8000 a.bin decode_rampart 80:8000 b.bin decode_rampart 7E:0000\n",
     "Addresses: image.bin is whole 32 KiB banks plus 512 bytes: SNES addresses are read past a 512-byte copier "
     "header (--no-copier-header reads them from the file's start)\n"
     "Error: decode_rampart: the offset 7E:0000 reads no byte of ROM under LoROM behind a 512-byte copier header: "
     "banks 7E-7F are work RAM; the command did not run\n"
     "  word: 7E:0000 (line 1)\n"
     "Problem: Check error log!\n"},
    {"Game Boy addresses that map nowhere", kind::gb, {},
     "decode_rampart 01:0000\ndecode_rampart 00:C000\ndecode_rampart 01:8000\ndecode_rampart 02:4000\n",
     "Error: decode_rampart: the offset 01:0000 reads no byte of ROM under Game Boy: 0000-3FFF holds bank 00 only; "
     "bank nn is read at nn:4000-7FFF; the command did not run\n"
     "  word: 01:0000 (line 1)\n"
     "Error: decode_rampart: the offset 00:C000 reads no byte of ROM under Game Boy: C000-FDFF is work RAM; the "
     "command did not run\n"
     "  word: 00:C000 (line 2)\n"
     "Error: decode_rampart: the offset 01:8000 reads no byte of ROM under Game Boy: 8000-9FFF is video RAM; the "
     "command did not run\n"
     "  word: 01:8000 (line 3)\n"
     "Error: decode_rampart: the offset 02:4000 is 8000 under Game Boy, past the image's end (8000 bytes); the "
     "command did not run\n"
     "  word: 02:4000 (line 4)\n"
     "Problem: Check error log!\n"},
};

TEST(Addresses, AnAddressThatReadsNoRomIsAnErrorAndTheRunGoesOn) {
  for (const error_case& c : error_cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = make_scratch_folder();
    write_file(folder / "image.bin", make_image(c.image));
    write_text(folder / "script.txt", c.script);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("image.bin");
    arguments.push_back("script.txt");
    const tool_run run = run_tool(folder, arguments);
    // One refused command is enough for status 1, even when others succeed, as the two decodes in
    // the copier header case do.
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.err);
    fs::remove_all(folder);
  }
}

TEST(Addresses, ReportLinesInSnesAddresses) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "image.bin", make_image(kind::lorom_copier));
  // Plain offsets count the copier header and addresses do not: offset 200 is printed as $80:8000,
  // its five-byte block ends at 205 or $80:8005, and 81:8000 stands for 8200 in the file.
  write_text(folder / "script.txt",
             "decode_rampart 200 a.bin decode_rampart 0 b.bin encode_rampart 81:8000 82:8000 a.bin\n"
             "encode_rampart 81:8000 ffffffff a.bin\n");
  const tool_run run = run_tool(folder, {"--addresses", "snes", "image.bin", "script.txt"});
  EXPECT_EQ(run.exit_status, 1);
  // The copier header's bytes have no address, nor has a limit past what 24 bits reach:
  // their offsets stay hex (the zeros at 0 decode as a stream that ends past the header).
  EXPECT_EQ(run.out,
            "$80:8000 $80:8005\n"
            "0 $80:8005\n"
            "a.bin: $81:8000 ==> $81:8005 || $82:8000\n"
            "a.bin: $81:8000 ==> $81:8005 || ffffffff  [Overflow! Manually insert data and remap ptr]\n");
  fs::remove_all(folder);

  const fs::path bare = make_scratch_folder();
  write_file(bare / "image.bin", make_image(kind::bare));
  write_text(bare / "script.txt", "decode_rampart 0 a.bin\n");
  // The joined spelling --addresses=snes is used here, the two-word one above.
  const tool_run unknown = run_tool(bare, {"--addresses=snes", "image.bin", "script.txt"});
  // Status 2 means the run was refused before the script started; 1 means it ran and met a
  // problem.
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "Error: --addresses snes: the image's map is not known: no Game Boy or SNES header is found in image.bin; "
            "name it with --map lorom|hirom|exlorom|exhirom|gb; nothing ran\n");
  // Offset 0 needs no map, so the decode would have worked had the script been started.
  EXPECT_FALSE(fs::exists(bare / "a.bin"));
  fs::remove_all(bare);
}

TEST(Addresses, GbaReportLinesChecksumAndRefusals) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "image.bin", make_image(kind::gba));
  // The second encode gives a plain offset on purpose: 1ff0000 must come out as 08000000 + 1ff0000
  // = 09ff0000, in the first mirror.
  write_text(folder / "script.txt",
             "decode_rampart 08004000 a.bin encode_rampart 08008000 0A000000 a.bin encode_rampart 1ff0000 ffffffff a.bin\n"
             "decode_rampart C0:8000\n");
  const tool_run run = run_tool(folder, {"--addresses", "gba", "--fix-checksum", "image.bin", "script.txt"});
  EXPECT_EQ(run.exit_status, 1);
  // The ROM's end, 2000000, reads back as a limit; ffffffff is no address and stays hex.
  EXPECT_EQ(run.out,
            "08004000 08004005\n"
            "a.bin: 08008000 ==> 08008005 || 0a000000\n"
            "a.bin: 09ff0000 ==> 09ff0005 || ffffffff  [Overflow! Manually insert data and remap ptr]\n");
  // Read back from disk, since the checksum is written into the file by the tool's own process.
  std::vector<std::uint8_t> image = read_file(folder / "image.bin");
  // The BIOS's own check: 0a0-0bd summed with 19h is 0 in 8 bits.
  unsigned sum = 0x19;
  // The range takes in the check byte at bd itself. Here a0-bc holds nothing but the 96 at b2, so
  // 19 + 96 = af and the byte must be 51 to reach 100.
  for (std::size_t i = 0xa0; i <= 0xbd; ++i) sum += image[i];
  EXPECT_EQ(sum & 0xff, 0u);
  char line[64];
  // The new value is taken from the image, so this line tests the wording; the sum above tests the
  // value.
  std::snprintf(line, sizeof line, "Checksum: GBA header at 0: complement check 00 -> %02x\n",
                static_cast<unsigned>(image[0xbd]));
  // The checksum line follows the script's error and precedes the closing line: the checksum is
  // fixed even though a command was refused.
  EXPECT_EQ(run.err,
            "Error: decode_rampart: the offset C0:8000 reads no byte of ROM under GBA: a GBA address is a plain number, "
            "08000000-0DFFFFFF; the command did not run\n"
            "  word: C0:8000 (line 2)\n" +
                std::string(line) + "Problem: Check error log!\n");
  fs::remove_all(folder);

  // A SNES image that holds the GBA header's two bytes by chance keeps its SNES checksum;
  // --map gba takes the GBA one.
  for (const bool map_gba : {false, true}) {
    const fs::path both = make_scratch_folder();
    std::vector<std::uint8_t> snes = make_image(kind::lorom);
    // This overwrites the fourth byte of the block at 0, so the script below decodes the one at
    // 4000.
    snes[0x03] = 0xea;
    snes[0xb2] = 0x96;
    write_file(both / "image.bin", snes);
    write_text(both / "script.txt", "decode_rampart 4000 a.bin encode_rampart 4000 5000 a.bin\n");
    std::vector<std::string> arguments = {"--fix-checksum", "image.bin", "script.txt"};
    // Inserted at the front to keep the options ahead of the file names.
    if (map_gba) arguments.insert(arguments.begin(), {"--map", "gba"});
    const tool_run fixed = run_tool(both, arguments);
    EXPECT_EQ(fixed.exit_status, 0) << fixed.err;
    // Only the start of the line is compared, as it tells which header was chosen.
    EXPECT_TRUE(fixed.err.starts_with(map_gba ? "Checksum: GBA header at 0: " : "Checksum: LoROM header at 7fc0: "))
        << fixed.err;
    fs::remove_all(both);
  }

  // --addresses gba needs the GBA map, --addresses snes any other.
  struct refusal {
    kind image;
    std::vector<std::string> options;
    const char* err;
  };
  // The second row has a genuine GBA header, yet --map lorom overrides it, so --addresses gba is
  // refused there just as on a LoROM image.
  const refusal refusals[] = {
      {kind::lorom, {"--addresses", "gba"},
       "Error: --addresses gba: image.bin is not read as a GBA image (no GBA header at its start, or --map names "
       "another map); name it with --map gba; nothing ran\n"},
      {kind::gba, {"--map", "lorom", "--addresses", "gba"},
       "Error: --addresses gba: image.bin is not read as a GBA image (no GBA header at its start, or --map names "
       "another map); name it with --map gba; nothing ran\n"},
      {kind::gba, {"--addresses", "snes"},
       "Error: --addresses snes: image.bin is read as a GBA image, whose addresses have no bank; use --addresses gba; "
       "nothing ran\n"},
  };
  for (const refusal& r : refusals) {
    const fs::path other = make_scratch_folder();
    write_file(other / "image.bin", make_image(r.image));
    // A plain offset that holds a block in both kinds of image used here, so a missing a.bin shows
    // that the option stopped the run and not the script.
    write_text(other / "script.txt", "decode_rampart 8000 a.bin\n");
    std::vector<std::string> arguments = r.options;
    arguments.insert(arguments.end(), {"image.bin", "script.txt"});
    const tool_run refused = run_tool(other, arguments);
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.err, r.err);
    EXPECT_FALSE(fs::exists(other / "a.bin"));
    fs::remove_all(other);
  }
}

TEST(Addresses, OptionsThatNameNothingStopTheRun) {
  const fs::path folder = make_scratch_folder();
  // One folder serves all the rows, because a refused run must leave nothing behind.
  write_file(folder / "image.bin", make_image(kind::lorom));
  write_text(folder / "script.txt", "decode_rampart 0 a.bin\n");
  // An unknown map, a --map with no value of its own (the next word is image.bin), an unknown
  // address style, two options that contradict each other, and a map named twice in both
  // spellings.
  const std::vector<std::string> refused[] = {
      {"--map", "superfx"}, {"--map"}, {"--addresses", "offsets"}, {"--copier-header", "--no-copier-header"},
      {"--map", "lorom", "--map=hirom"}};
  for (const std::vector<std::string>& options : refused) {
    std::vector<std::string> arguments = options;
    arguments.push_back("image.bin");
    arguments.push_back("script.txt");
    const tool_run run = run_tool(folder, arguments);
    EXPECT_EQ(run.exit_status, 2) << options[0];
    // The messages differ by row, so just their common ending is checked.
    EXPECT_TRUE(run.err.ends_with("; nothing ran\n")) << run.err;
  }
  EXPECT_FALSE(fs::exists(folder / "a.bin"));
  fs::remove_all(folder);
}

// The Game Boy's two checksums as the console's documentation defines them, summed here
// byte by byte: x = x - byte - 1 over 0134-014c, and the 16-bit sum of every byte but
// 014e-014f.
std::pair<std::uint8_t, std::uint16_t> plain_gb_sums(const std::vector<std::uint8_t>& image) {
  // The header sum is worked out first because the global one depends on it: the byte at 14d is
  // counted with its computed value, not the one found in the image. 14e-14f are left out since
  // they hold the global sum itself. The image must reach past 14c.
  unsigned header = 0;
  for (std::size_t i = 0x134; i <= 0x14c; ++i) header = (header - image[i] - 1) & 0xff;
  unsigned global = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (i != 0x14e && i != 0x14f) global += i == 0x14d ? header : image[i];
  }
  return {static_cast<std::uint8_t>(header), static_cast<std::uint16_t>(global & 0xffff)};
}

// --fix-checksum on a Game Boy image, told by its boot logo even when the script broke the
// header checksum the detection of addresses needs, or by --map gb.
TEST(Addresses, GameBoyChecksumsAreFixed) {
  struct checksum_case {
    const char* name;
    std::vector<std::string> options;
    const char* script;
    bool wipe_logo;
  };
  // Writing to bank 1 leaves 134-14c alone, so the first case changes the global sum but not the
  // header checksum. In the second the six bytes of plain.bin are encoded over the title, which
  // the byte at 14d was computed from.
  const checksum_case cases[] = {
      {"a block in bank 1", {}, "encode_rampart 01:4000 01:5000 plain.bin\n", false},
      {"a block over the title: the header checksum breaks, the logo still tells", {},
       "encode_rampart 134 140 plain.bin\n", false},
      {"no logo, --map gb", {"--map", "gb"}, "encode_rampart 01:4000 01:5000 plain.bin\n", true},
  };
  for (const checksum_case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = make_scratch_folder();
    std::vector<std::uint8_t> image = make_image(kind::gb);
    // The header checksum covers 134-14c, so it still holds after the logo is wiped; the logo
    // alone is missing.
    if (c.wipe_logo) std::fill(image.begin() + 0x104, image.begin() + 0x134, 0);
    write_file(folder / "image.bin", image);
    write_file(folder / "plain.bin", {'H', 'A', 'C', 'K', 'E', 'D'});
    write_text(folder / "script.txt", c.script);
    std::vector<std::string> arguments = c.options;
    for (const char* word : {"--fix-checksum", "image.bin", "script.txt"}) arguments.push_back(word);
    const tool_run run = run_tool(folder, arguments);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::uint8_t> after = read_file(folder / "image.bin");
    // An assertion, because the sums and the lines below index the image up to 14f.
    ASSERT_EQ(after.size(), image.size());
    const auto [header, global] = plain_gb_sums(after);
    EXPECT_EQ(after[0x14d], header);
    // The global checksum is stored high byte first.
    EXPECT_EQ(after[0x14e], global >> 8);
    EXPECT_EQ(after[0x14f], global & 0xff);
    char line[128];
    // Old values come from the image before the run, new ones from plain_gb_sums, so the tool's
    // report is held against sums it did not make.
    std::snprintf(line, sizeof line, "Checksum: Game Boy header at 100: %02x -> %02x, global checksum %04x -> %04x\n",
                  image[0x14d], header, image[0x14e] << 8 | image[0x14f], global);
    EXPECT_TRUE(run.err.ends_with(line)) << run.err;
    fs::remove_all(folder);
  }
}

// An image over 4 MiB whose header lies only at 7fc0 maps by it, LoROM, with the warning
// the checksum line gives: emulators read it as ExLoROM.
TEST(Addresses, AnImageOver4MiBWithItsHeaderAt7FC0MapsByIt) {
  std::vector<std::uint8_t> image = make_image(kind::lorom);
  // 5 MiB, past the 4 MiB mark. The added bytes are zeros, so there is no header at 407fc0, and
  // the size stays a multiple of 32 KiB, which keeps the copier header rule out of it.
  image.resize(0x500000, 0);
  const fs::path folder = make_scratch_folder();
  write_file(folder / "image.bin", image);
  write_text(folder / "script.txt", "decode_rampart 81:8000 a.bin decode_rampart 80:C000 b.bin\n");
  const tool_run run = run_tool(folder, {"image.bin", "script.txt"});
  // The warning does not count as a problem, so the status stays 0.
  EXPECT_EQ(run.exit_status, 0);
  // Addresses in the script do not change the report's form: without --addresses it prints file
  // offsets, 81:8000 as 8000 and 80:C000 as 4000.
  EXPECT_EQ(run.out, "8000 8005\n4000 4005\n");
  // Two address words, one warning.
  EXPECT_EQ(run.err,
            "Addresses: warning: emulators read an image over 4 MiB as ExLoROM and take the header at 407fc0; "
            "addresses are read by the LoROM header found (--map names the other)\n");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace cartpack::test
