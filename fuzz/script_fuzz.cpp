// The script reader and the jobs on arbitrary scripts, against a small image in a
// scratch folder of their own, each input a fresh run over the same buffers. Slashes in
// the script become underscores, so every file a script names stays inside that folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/addresses.h"
#include "driver/file_io.h"
#include "driver/run.h"
#include "driver/script.h"

namespace {

std::filesystem::path scratch;
std::filesystem::path home;  // the fuzzer reads its corpus by relative paths: come back here
std::FILE* quiet = nullptr;

void write_bytes(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* const file = std::fopen(name, "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "cartpack-script-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  scratch = pattern;
  home = std::filesystem::current_path();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  quiet = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::remove_all(scratch);
  std::filesystem::create_directories(scratch);
  if (chdir(scratch.c_str()) != 0) std::abort();

  std::string script(reinterpret_cast<const char*>(data), size);
  for (char& c : script) {
    if (c == '/' || c == '\\') c = '_';
  }
  write_bytes("script.txt", reinterpret_cast<const std::uint8_t*>(script.data()), script.size());
  // A small image with a stream of each run-length format and some plain files to encode.
  static const std::uint8_t image[] = {0x03, 0x41, 0x82, 0x42, 0x43, 0xff, 0x7f, 0x01, 0x02, 0x03, 0x81, 0x44,
                                       0xff, 0x80, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  write_bytes("rom.bin", image, sizeof image);
  write_bytes("a", image, sizeof image);
  write_bytes("b", data, size);

  static cartpack::run_buffers buffers;
  cartpack::run_state run{buffers};
  run.console.out = quiet;
  run.console.err = quiet;
  run.image.rom_file = cartpack::open_image("rom.bin");
  run.image.rom_path = "rom.bin";
  std::FILE* const script_file = std::fopen("script.txt", "r");
  if (run.image.rom_file < 0 || script_file == nullptr) std::abort();
  run.image.rom_identity = cartpack::identify_descriptor(run.image.rom_file);
  run.script.path = "script.txt";
  run.script.identity = cartpack::identify_descriptor(fileno(script_file));
  // The first byte picks the address map half of the time (the image has no header, so the
  // other half every address word meets an unknown map) and a copier header a third.
  if (size > 0) {
    run.settings.map_given = (data[0] & 1) != 0;
    run.settings.mapping = static_cast<cartpack::address_map>((data[0] >> 1) % 5);
    run.settings.copier = static_cast<cartpack::copier_choice>((data[0] >> 4) % 3);
  }
  cartpack::settle_address_map(run);
  cartpack::run_script(run, script_file);
  std::fclose(script_file);
  cartpack::close_file(run.image.rom_file);
  if (chdir(home.c_str()) != 0) std::abort();
  return 0;
}
