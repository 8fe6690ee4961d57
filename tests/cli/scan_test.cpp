// scan_sprite end to end: lines from assembled 65816 code, fed back to the tool as a
// script; the copier-header warning; the 32 MiB read; a failed read; its place in a script;
// the scan by the image's map (--map, --copier-header) on assembled HiROM and LoROM images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "cartpack/codec.h"
#include "cartpack/gba.h"
#include "cli/run_tool.h"
#include "support/hex.h"
#include "support/workspace.h"

namespace cartpack::test {
namespace {

namespace fs = std::filesystem;

// The lines the assembled fixture's calls make, in the order the calls stand.
constexpr const char* fixture_lines =
    "decode_nametable 8000 nt_8000\n"
    "decode_nametable 19000 nt_19000\n"
    "decode_nametable 19000 nt_19000\n"
    "decode_nametable 8000 nt_8000\n";

std::vector<std::uint8_t> assembled_fixture() {
#ifdef CARTPACK_SCAN_FIXTURE
  return read_file(CARTPACK_SCAN_FIXTURE);
#else
  return {};
#endif
}

// PEA bank, PEA address, PEA 2000, JSL $C00D49.
std::vector<std::uint8_t> call(std::uint8_t bank, std::uint16_t address) {
  return {0xf4, bank, 0x00, 0xf4, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
          0xf4, 0x00, 0x20, 0x22, 0x49, 0x0d, 0xc0};
}

std::vector<std::uint8_t> decode_at(const std::vector<std::uint8_t>& image, std::size_t offset) {
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded =
      decode_nametable(std::span(image).subspan(offset, std::min(buffer_size, image.size() - offset)), plain);
  EXPECT_EQ(decoded.status, codec_status::ok);
  plain.resize(decoded.decoded_length);
  return plain;
}

TEST(Scan, AssembledCallsMakeAScript) {
  const std::vector<std::uint8_t> image = assembled_fixture();
  if (image.empty()) GTEST_SKIP() << "ca65/ld65 (Debian package cc65) not found: no assembled fixture";
  const fs::path folder = make_scratch_folder();
  write_file(folder / "game.sfc", image);
  write_text(folder / "scan.txt", "scan_sprite");

  const tool_run scan = run_tool(folder, {"game.sfc", "scan.txt"});
  EXPECT_EQ(scan.exit_status, 0);
  EXPECT_EQ(scan.out, fixture_lines);
  EXPECT_EQ(scan.err, "");

  // The lines as they stand are a script that decodes every block the code loads.
  write_text(folder / "lines.txt", scan.out);
  const tool_run decode = run_tool(folder, {"game.sfc", "lines.txt"});
  EXPECT_EQ(decode.exit_status, 0);
  EXPECT_EQ(decode.out, "8000 8006\n19000 19029\n19000 19029\n8000 8006\n");
  EXPECT_EQ(decode.err, "");
  EXPECT_EQ(to_hex(read_file(folder / "nt_8000")), to_hex(repeat(from_hex("01 20"), 16)));
  EXPECT_EQ(to_hex(read_file(folder / "nt_19000")),
            to_hex(concat({from_hex("00 01 01 01 02 01 03 01 04 01 05 01 06 01 07 01 08 01 09 01 0a 01 0b 01 0c 01 "
                                    "0d 01 0e 01 0f 01"),
                           std::vector<std::uint8_t>(30, 0), from_hex("34 12")})));
  EXPECT_EQ(read_file(folder / "nt_8000"), decode_at(image, 0x8000));
  EXPECT_EQ(read_file(folder / "nt_19000"), decode_at(image, 0x19000));
  EXPECT_EQ(read_file(folder / "game.sfc"), image);
}

// The same code behind a copier header: stdout is unchanged (the offsets come from the
// code, not from where it lies), and one warning line says why they do not fit the file.
TEST(Scan, CopierHeaderWarns) {
  std::vector<std::uint8_t> image = assembled_fixture();
  if (image.empty()) GTEST_SKIP() << "ca65/ld65 (Debian package cc65) not found: no assembled fixture";
  image.insert(image.begin(), 512, 0);
  const fs::path folder = make_scratch_folder();
  write_file(folder / "game.smc", image);
  write_text(folder / "scan.txt", "scan_sprite\n");

  const tool_run run = run_tool(folder, {"game.smc", "scan.txt"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, fixture_lines);
  EXPECT_EQ(run.err,
            "Warning: scan_sprite: game.smc is a multiple of 32 KiB plus 512 bytes, as an image behind a copier "
            "header is; the offsets printed count from the start of the file as if it had no header, so if it has "
            "one they are 0x200 too low for this file (strip the header, or add 0x200 to each)\n");
}

// Only the first 32 MiB are read: a call across that boundary is cut, one past it unseen.
// The header test still goes by the size of the whole file.
TEST(Scan, ReadsTheFirst32MiB) {
  constexpr std::size_t mib_32 = 33554432;
  std::vector<std::uint8_t> image(mib_32 + 512, 0);
  const auto place = [&image](std::size_t at, const std::vector<std::uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  };
  place(0x10, call(0xc1, 0x0000));
  place(mib_32 - 40, call(0xff, 0xff00));
  place(mib_32 - 6, call(0xc2, 0x0000));
  place(mib_32 + 100, call(0xc3, 0x0000));
  const fs::path folder = make_scratch_folder();
  write_file(folder / "big.smc", image);
  write_text(folder / "scan.txt", "scan_sprite");

  const tool_run run = run_tool(folder, {"big.smc", "scan.txt"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "decode_nametable 10000 nt_10000\ndecode_nametable 3fff00 nt_3fff00\n");
  EXPECT_EQ(run.err.rfind("Warning: scan_sprite: big.smc is a multiple of 32 KiB plus 512 bytes", 0), 0u) << run.err;
  fs::remove_all(folder);
}

// An image the tool can neither map nor hold (a dry run of one past 32 MiB) is read a
// part at a time: calls that cross from one part into the next, that end where a part
// ends or begin where one begins, and those at the 32 MiB the scan reads, are found as
// in the run that maps the file.
TEST(Scan, CallsAcrossThePartsReadAreFound) {
  constexpr std::size_t part = 131072;
  constexpr std::size_t mib_32 = 33554432;
  std::vector<std::uint8_t> image(mib_32 + 100, 0);
  const auto place = [&image](std::size_t at, const std::vector<std::uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  };
  place(part - 7, call(0xc1, 0x0001));
  place(2 * part - 13, call(0xc1, 0x0002));
  place(2 * part, call(0xc1, 0x0003));
  place(3 * part - 1, call(0xc1, 0x0004));
  place(mib_32 - 13, call(0xc1, 0x0005));
  place(mib_32 + 20, call(0xc1, 0x0006));  // past the 32 MiB scanned
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.bin", image);
  write_text(folder / "scan.txt", "scan_sprite");
  for (const bool dry_run : {false, true}) {
    const tool_run run =
        dry_run ? run_tool(folder, {"--dry-run", "rom.bin", "scan.txt"}) : run_tool(folder, {"rom.bin", "scan.txt"});
    EXPECT_EQ(run.exit_status, 0) << dry_run;
    EXPECT_EQ(run.out,
              "decode_nametable 10001 nt_10001\ndecode_nametable 10002 nt_10002\ndecode_nametable 10003 nt_10003\n"
              "decode_nametable 10004 nt_10004\ndecode_nametable 10005 nt_10005\n")
        << dry_run;
    EXPECT_EQ(run.err, "") << dry_run;
  }
  fs::remove_all(folder);
}

// The scan sees what an encode job of the same run wrote, takes no arguments, and an
// empty image gives nothing at all.
TEST(Scan, InAScript) {
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.bin", std::vector<std::uint8_t>(64, 0));
  write_file(folder / "call.bin", call(0xc3, 0x1234));
  write_text(folder / "s.txt", "scan_sprite encode_rampart 0 40 call.bin scan_sprite 5\n");

  const tool_run run = run_tool(folder, {"rom.bin", "s.txt"});
  EXPECT_EQ(run.exit_status, 1);
  // The rampart literal token puts the call one byte in.
  EXPECT_EQ(run.out, "call.bin: 0 ==> f || 40\ndecode_nametable 31234 nt_31234\n");
  EXPECT_EQ(run.err, "Error: Unknown command\n  word: 5 (line 1)\n");

  write_file(folder / "empty.bin", {});
  write_text(folder / "s.txt", "scan_sprite");
  const tool_run empty = run_tool(folder, {"empty.bin", "s.txt"});
  EXPECT_EQ(empty.exit_status, 0);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "");
}

// A read that fails is an error, not an empty scan: no lines, the problem flag.
TEST(Scan, ReadErrorIsReported) {
  const char* const runner = std::getenv("CARTPACK_TEST_RUNNER");
  if ((runner != nullptr && *runner != '\0') || !fs::exists("/proc/self/mem")) {
    GTEST_SKIP() << "needs the tool's own /proc/self/mem, whose first page cannot be read";
  }
  const fs::path folder = make_scratch_folder();
  write_text(folder / "s.txt", "scan_sprite");
  const tool_run run = run_tool(folder, {"/proc/self/mem", "s.txt"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: scan_sprite: cannot read /proc/self/mem: Input/output error; nothing scanned\n"
            "Problem: Check error log!\n");
}

// The GBA scans' lines are a script: run as it stands, its comments skipped, it decodes
// every stream found into its file.
TEST(Scan, GbaScanLinesRunAsAScript) {
  std::vector<std::uint8_t> image(0x4000, 0xff);
  std::vector<std::uint8_t> plain(0x300);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i / 7 % 5);
  std::vector<std::uint8_t> stream(gba_lz77_max_stream_length);
  stream.resize(encode_gba_lz77(plain, stream, test::workspace()).stream_length);
  const auto put = [&image](std::size_t at, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(0x1000, stream);
  put(0x2000, stream);
  put(0x10, from_hex("00 10 00 08"));
  put(0x3ff1, from_hex("00 10 00 0a"));
  put(0x30, from_hex("00 20 00 0c"));
  const fs::path folder = make_scratch_folder();
  write_file(folder / "rom.gba", image);
  write_text(folder / "scan.txt", "scan_gba_lz77 scan_gba_rl");
  const tool_run scan = run_tool(folder, {"rom.gba", "scan.txt"});
  EXPECT_EQ(scan.exit_status, 0) << scan.err;
  EXPECT_EQ(scan.out,
            "decode_gba_lz77 1000 lz77_1000.bin  # 2 pointers: 10 3ff1\n"
            "decode_gba_lz77 2000 lz77_2000.bin  # 1 pointer: 30\n");
  EXPECT_EQ(scan.err, "");

  // Comments of its own too: one word after another, and a # word ending a CR line.
  write_text(folder / "found.txt", scan.out + "#a comment of its own\n#\rdecode_gba_lz77 2000 #again.bin\n");
  const tool_run decode = run_tool(folder, {"rom.gba", "found.txt"});
  EXPECT_EQ(decode.exit_status, 0) << decode.err;
  const std::string second = "2000 " + hex_number(0x2000 + stream.size()) + "\n";
  EXPECT_EQ(decode.out, "1000 " + hex_number(0x1000 + stream.size()) + "\n" + second + second);
  EXPECT_EQ(read_file(folder / "#again.bin"), plain);
  EXPECT_EQ(read_file(folder / "lz77_1000.bin"), plain);
  EXPECT_EQ(read_file(folder / "lz77_2000.bin"), plain);
  fs::remove_all(folder);
}

std::vector<std::uint8_t> assembled_lorom_fixture() {
#ifdef CARTPACK_LOROM_SCAN_FIXTURE
  return read_file(CARTPACK_LOROM_SCAN_FIXTURE);
#else
  return {};
#endif
}

struct mapped_scan_case {
  const char* name;
  bool lorom;   // the LoROM fixture, else the HiROM one
  bool copier;  // 512 bytes put in front
  std::vector<std::string> options;
  int status;
  const char* out;
  const char* err;
};

const mapped_scan_case mapped_scan_cases[] = {
    {"LoROM by --map: banks 80 and 81 are the file's first two 32 KiB", true, false, {"--map", "lorom"}, 0,
     "decode_nametable 4000 nt_4000\ndecode_nametable 9000 nt_9000\n",
     "Warning: scan_sprite: the call at 1f loads its block from $7E:2000, which reads no byte of ROM under LoROM: "
     "banks 7E-7F are work RAM; no line for it\n"},
    {"LoROM by its own header behind --copier-header: every offset past the header", true, true,
     {"--copier-header"}, 0, "decode_nametable 4200 nt_4200\ndecode_nametable 9200 nt_9200\n",
     "Warning: scan_sprite: the call at 21f loads its block from $7E:2000, which reads no byte of ROM under LoROM: "
     "banks 7E-7F are work RAM; no line for it\n"},
    {"LoROM by its own header with --no-copier-header", true, false, {"--no-copier-header"}, 0,
     "decode_nametable 4000 nt_4000\ndecode_nametable 9000 nt_9000\n",
     "Warning: scan_sprite: the call at 1f loads its block from $7E:2000, which reads no byte of ROM under LoROM: "
     "banks 7E-7F are work RAM; no line for it\n"},
    {"LoROM by --map behind a copier header the size rule finds, in addresses", true, true,
     {"--map", "lorom", "--addresses", "snes"}, 0,
     "decode_nametable $80:C000 nt_4200\ndecode_nametable $81:9000 nt_9200\n",
     "Addresses: game.sfc is whole 32 KiB banks plus 512 bytes: SNES addresses are read past a 512-byte copier "
     "header (--no-copier-header reads them from the file's start)\n"
     "Warning: scan_sprite: the call at 21f loads its block from $7E:2000, which reads no byte of ROM under LoROM: "
     "banks 7E-7F are work RAM; no line for it\n"},
    {"HiROM by --map: what the fixed bank-C0 rule gives", false, false, {"--map=hirom"}, 0, fixture_lines, ""},
    {"HiROM by --map behind --copier-header", false, true, {"--copier-header", "--map", "hirom"}, 0,
     "decode_nametable 8200 nt_8200\ndecode_nametable 19200 nt_19200\ndecode_nametable 19200 nt_19200\n"
     "decode_nametable 8200 nt_8200\n",
     ""},
    {"--copier-header on an image with no header of its own and no --map: nothing scanned", false, true,
     {"--copier-header"}, 1, "",
     "Error: scan_sprite: the image's map is not known: no Game Boy or SNES header is found in game.sfc; name it "
     "with --map lorom|hirom|exlorom|exhirom|gb; nothing scanned\nProblem: Check error log!\n"},
};

// With --map or a copier-header option the scan reads each call's bank and address by the
// map and past the header, and its lines, run as a script with the same options, decode
// every block the code loads.
TEST(Scan, ByTheImagesMap) {
  for (const mapped_scan_case& c : mapped_scan_cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> image = c.lorom ? assembled_lorom_fixture() : assembled_fixture();
    if (image.empty()) GTEST_SKIP() << "ca65/ld65 (Debian package cc65) not found: no assembled fixture";
    if (c.copier) image.insert(image.begin(), 512, 0);
    const fs::path folder = make_scratch_folder();
    write_file(folder / "game.sfc", image);
    write_text(folder / "scan.txt", "scan_sprite\n");
    std::vector<std::string> arguments = c.options;
    arguments.push_back("game.sfc");
    arguments.push_back("scan.txt");
    const tool_run scan = run_tool(folder, arguments);
    EXPECT_EQ(scan.exit_status, c.status);
    EXPECT_EQ(scan.out, c.out);
    EXPECT_EQ(scan.err, c.err);
    if (c.status == 0) {
      write_text(folder / "lines.txt", scan.out);
      arguments.back() = "lines.txt";
      const tool_run decode = run_tool(folder, arguments);
      EXPECT_EQ(decode.exit_status, 0) << decode.err;
      for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("nt_")) continue;
        const std::size_t offset = std::stoul(name.substr(3), nullptr, 16);
        EXPECT_EQ(read_file(entry.path()), decode_at(image, offset)) << name;
      }
    }
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace cartpack::test
