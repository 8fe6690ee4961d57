// The encode job's last guard: a stream that does not decode back to the input is never
// written, whatever the encoder did.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "driver/jobs.h"
#include "driver/run.h"
#include "support/hex.h"

namespace cartpack {
namespace {

namespace fs = std::filesystem;

// A broken rampart encoder: it drops the last plain byte.
encode_result encode_dropping_last(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                   encoder_workspace& work) {
  return encode_rampart(plain.first(plain.empty() ? 0 : plain.size() - 1), stream, work);
}

// A broken encoder whose stream is longer than it says.
encode_result encode_short_count(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                 encoder_workspace& work) {
  encode_result result = encode_rampart(plain, stream, work);
  result.stream_length -= 1;
  return result;
}

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EncodeVerification, AStreamThatDoesNotDecodeBackIsNeverWritten) {
  const fs::path folder = fs::temp_directory_path() / ("cartpack-verify-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path rom_name = folder / "rom.bin";
  const fs::path plain_name = folder / "plain.bin";
  const std::vector<std::uint8_t> image(16, 0xee);
  {
    std::ofstream(rom_name, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 16);
    std::ofstream(plain_name, std::ios::binary).write("ABBB", 4);
  }

  const auto buffers = std::make_unique_for_overwrite<run_buffers>();
  for (encoder_fn* broken : {encode_dropping_last, encode_short_count}) {
    const codec_format format{"rampart", decode_rampart, broken, broken, 1, buffer_size, 0};
    run_state run{*buffers};
    run.image.rom_file = open_image(rom_name.c_str());
    ASSERT_GE(run.image.rom_file, 0);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both the fitting and the overflowing path are guarded.
    encode_job(run, format, 0, 0x100, plain_name.c_str());
    encode_job(run, format, 0, 0, plain_name.c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    close_file(run.image.rom_file);

    EXPECT_EQ(out, "");
    const std::string line = "Error: encode_rampart at 0: internal error: the encoded stream does not decode back to " +
                             plain_name.string() + "; nothing written\n";
    EXPECT_EQ(err, line + line);
    EXPECT_TRUE(run.report.job_failed);
    EXPECT_EQ(read_all(rom_name), image);
    EXPECT_FALSE(fs::exists(plain_name.string() + ".enc"));
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace cartpack
