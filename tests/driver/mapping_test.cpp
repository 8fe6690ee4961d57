// A file mapped for a scan: cut shorter under the mapping, its pages past the cut read as
// zeros and the mapping says it was cut, where the system alone would stop the tool with
// SIGBUS; a bus error that is not the mapping's still ends the process; one mapping at a
// time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "driver/file_io.h"

namespace cartpack {
namespace {

namespace fs = std::filesystem;

// A file of size bytes (never zero) in the system's temporary folder, removed at the end.
struct scratch_file {
  fs::path path;
  int descriptor = -1;
  explicit scratch_file(std::size_t size) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path = fs::temp_directory_path() / ("cartpack-mapping-" + std::to_string(getpid()) + "-" + name);
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251 + 1);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    descriptor = open_image(path.string().c_str());
  }
  ~scratch_file() {
    if (descriptor >= 0) close_file(descriptor);
    fs::remove(path);
  }
};

constexpr std::size_t page = 4096;

TEST(Mapping, AFileCutShorterReadsAsZerosPastTheCut) {
  const std::size_t size = 5 * page + 100;
  const scratch_file file(size);
  ASSERT_GE(file.descriptor, 0);
  file_mapping mapping;
  if (!map_file(file.descriptor, size, false, mapping)) GTEST_SKIP() << "no file mapping here: the scans read";
  EXPECT_FALSE(mapping_cut(mapping));
  // A second mapping waits for the first to be dropped.
  file_mapping second;
  EXPECT_FALSE(map_file(file.descriptor, size, false, second));
  EXPECT_EQ(errno, EBUSY);

  const std::size_t cut = page + 10;
  ASSERT_TRUE(truncate_file(file.descriptor, cut));
  std::vector<std::uint8_t> seen(mapping.bytes, mapping.bytes + mapping.length);
  for (std::size_t i = 0; i < size; ++i) {
    const auto expected = static_cast<std::uint8_t>(i < cut ? i % 251 + 1 : 0);
    ASSERT_EQ(seen[i], expected) << "at " << i;
  }
  EXPECT_TRUE(mapping_cut(mapping));
  unmap_file(mapping);
  EXPECT_EQ(mapping.bytes, nullptr);

  // Dropped, it leaves the bus error's handling as it was, and the next mapping starts uncut.
  ASSERT_TRUE(map_file(file.descriptor, cut, true, mapping));
  EXPECT_FALSE(mapping_cut(mapping));
  EXPECT_EQ(mapping.bytes[cut - 1], static_cast<std::uint8_t>((cut - 1) % 251 + 1));
  unmap_file(mapping);
}

#ifndef _WIN32
// The handler the mapping took the place of gets the signal: the system's own ends the
// process by SIGBUS, a sanitizer's reports it and exits, or aborts where it is told to
// abort on an error; it is never taken for the mapping's and ignored.
bool ended_by_bus_error(int status) {
  return (WIFSIGNALED(status) && (WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT)) ||
         (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

TEST(MappingDeathTest, ABusErrorElsewhereStillEndsTheProcess) {
  const scratch_file file(page);
  ASSERT_GE(file.descriptor, 0);
  EXPECT_EXIT(
      {
        file_mapping mapping;
        if (map_file(file.descriptor, page, false, mapping)) std::raise(SIGBUS);
        std::exit(0);
      },
      ended_by_bus_error, "");
}
#endif

}  // namespace
}  // namespace cartpack
