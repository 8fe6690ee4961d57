// The steps after the script meet a stop signal at the moments a run gives no window to
// reach from outside: before the checksum is written, and after the last step. Each case
// runs in a child process of its own (a death test), as a stop once asked stays asked.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/file_io.h"
#include "driver/finish_run.h"
#include "driver/image.h"
#include "driver/run.h"

namespace cartpack {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t header_at = 0x7fc0;

// A 128 KiB LoROM image whose checksum fields hold 1234 and 5678, both wrong.
std::vector<std::uint8_t> lorom_image() {
  std::vector<std::uint8_t> image(0x20000);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
  const std::string title = "CARTPACK TEST ROM    ";
  std::copy(title.begin(), title.end(), image.begin() + header_at);
  image[header_at + 0x15] = 0x20;
  image[header_at + 0x1c] = 0x34;
  image[header_at + 0x1d] = 0x12;
  image[header_at + 0x1e] = 0x78;
  image[header_at + 0x1f] = 0x56;
  image[header_at + 0x3c] = 0x00;
  image[header_at + 0x3d] = 0x80;
  return image;
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct stop_case {
  const char* what;
  bool stop_first;       // the stop comes before the steps, else after them
  bool with_patch;       // --patch, so the checksum goes into a working copy
  bool steps_succeed;    // what finish_script returns
  bool late_stop_quiet;  // what report_late_stop returns
  bool checksum_on_disk;
  const char* err;       // what standard error holds, the checksum line's new value as XXXX
};

// In the child: the end of a run as main runs it, after a script that wrote a block (here
// one that only says so, so the checksum is due), the stop where the case puts it. Errors
// go to err_name. 0 when every step returned what the case says.
int end_a_run(const stop_case& c, const fs::path& rom_name, const fs::path& err_name, const fs::path& patch_name) {
  const auto buffers = std::make_unique_for_overwrite<run_buffers>();
  run_state run{*buffers};
  run.settings = {.fix_checksum = true, .patch_path = c.with_patch ? patch_name.c_str() : nullptr};
  std::FILE* const err = std::fopen(err_name.c_str(), "wb");
  run.console.err = err;
  run.image.rom_file = c.with_patch ? open_image_to_read(rom_name.c_str()) : open_image(rom_name.c_str());
  run.image.rom_path = "rom.bin";
  if (c.with_patch && load_working_copy(run, true) != load_status::loaded) return 3;
  record_starting_size(run);
  install_signal_handlers();
  run.image.image_changed = true;
  finish_state state{};
  if (c.stop_first) std::raise(SIGTERM);
  const bool steps = finish_script(run, state);
  if (!c.stop_first) std::raise(SIGTERM);
  const bool flushed = flush_image(run, state);
  const bool quiet = report_late_stop(run, state);
  std::fclose(err);
  return steps == c.steps_succeed && flushed && quiet == c.late_stop_quiet ? 0 : 4;
}

TEST(FinishSteps, AStopSignalIsReportedWithWhatTheRunDid) {
  const stop_case cases[] = {
      {"a stop before the checksum", true, false, false, true, false,
       "Error: interrupted by SIGTERM before the checksum was written; no checksum written\n"},
      {"a stop before the checksum and the patch", true, true, false, true, false,
       "Error: interrupted by SIGTERM before the checksum was written; no checksum written, no patch written\n"},
      {"a stop after every step", false, false, true, false, true,
       "Checksum: LoROM header at 7fc0: 5678 -> XXXX\n"
       "Error: interrupted by SIGTERM as the run ended, too late to stop anything: every command ran, the checksum "
       "was written, the image is flushed to the disk\n"},
  };
  const fs::path folder = fs::temp_directory_path() / ("cartpack-finish-steps-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path rom_name = folder / "rom.bin";
  const fs::path err_name = folder / "err.txt";
  const fs::path patch_name = folder / "hack.bps";
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> image = lorom_image();
    std::ofstream(rom_name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    EXPECT_EXIT(std::exit(end_a_run(c, rom_name, err_name, patch_name)), ::testing::ExitedWithCode(0), "");
    std::string err;
    for (const std::uint8_t byte : read_all(err_name)) err += static_cast<char>(byte);
    const std::size_t value = err.find("-> ");
    if (value != std::string::npos) err.replace(value + 3, 4, "XXXX");
    EXPECT_EQ(err, c.err);
    const std::vector<std::uint8_t> after = read_all(rom_name);
    EXPECT_EQ(after != image, c.checksum_on_disk);
    if (c.checksum_on_disk) {
      // Only the four bytes of the pair changed.
      std::vector<std::uint8_t> unpaired = after;
      std::copy(image.begin() + header_at + 0x1c, image.begin() + header_at + 0x20, unpaired.begin() + header_at + 0x1c);
      EXPECT_EQ(unpaired, image);
    }
    EXPECT_FALSE(fs::exists(patch_name));
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace cartpack
