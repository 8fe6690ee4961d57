// Runs a fuzz target once on every file of the folders (or files) it is given, so the
// kept corpus is a regression test in every build, fuzzer or not. With --garbage N it
// also runs N seeded inputs of up to 3000 bytes: half noise, half small values (long
// chains of short tokens), the seed printed when one fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::uint64_t next_random(std::uint64_t& state) {  // splitmix64
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::size_t replay_garbage(std::size_t inputs) {
  std::vector<std::uint8_t> bytes;
  for (std::uint64_t seed = 0; seed < inputs; ++seed) {
    std::uint64_t state = seed;
    bytes.resize(next_random(state) % 3001);
    const bool small_values = seed % 2 == 1;
    for (auto& byte : bytes) {
      const std::uint64_t value = next_random(state);
      byte = static_cast<std::uint8_t>(small_values && value % 4 != 0 ? (value >> 8) % 4 : value >> 56);
    }
    std::fprintf(stderr, "garbage seed %llu\r", static_cast<unsigned long long>(seed));
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--garbage") == 0 && i + 1 < argc) {
      count += replay_garbage(std::strtoull(argv[++i], nullptr, 10));
      continue;
    }
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i])) files.push_back(entry.path());
    } else {
      files.emplace_back(argv[i]);
    }
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++count;
    }
  }
  std::printf("replayed %zu inputs\n", count);
  return count == 0 ? 1 : 0;
}
