// The GBA BIOS formats on each 64 KiB corpus file: the greedy encoder, the
// shortest-stream encoder, the decoder, and for LZ77 the plain search that tries every
// distance, as a yardstick:
//   gba_lz77/{encode,optimal,decode,reference_encode}/KIND, gba_rl/{encode,optimal,decode}/KIND
// with the stream length as the counter "stream"; and the LZ77 scan of a 32 MiB image of
// noise with 300 pointed-to streams (gba_lz77/scan, with the streams it found); and the
// whole tool encoding each kind into an image, process start to exit, least of three
// rounds of five (gba_process/{lz77,lz77_optimal,rl}/KIND).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cartpack/codec.h"
#include "cartpack/gba.h"
#include "reference/gba_reference.h"
#include "scan/gba_streams.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;

constexpr std::size_t room = gba_lz77_max_stream_length;

// Call it after the timed loop, when state.iterations() holds the final count. The rate is in
// plain bytes for encoders and decoders alike.
void finish(benchmark::State& state, std::size_t plain_length, std::size_t stream_length) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(plain_length));
  state.counters["stream"] = static_cast<double>(stream_length);
}

void encode_bench(benchmark::State& state, encoder_fn* encode, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
  encode_result encoded{};
  for (auto _ : state) {
    encoded = encode(plain, stream, test::workspace());
    benchmark::DoNotOptimize(encoded);
    // Only the result struct goes through DoNotOptimize; this makes the compiler treat the bytes
    // written to the stream as read too.
    benchmark::ClobberMemory();
  }
  finish(state, plain.size(), encoded.stream_length);
}

void decode_bench(benchmark::State& state, encoder_fn* encode, decoder_fn* decode, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
  // Encoded once before the loop, then cut to the written length. The registrations below pass the
  // greedy encoders, so the decoders are timed on greedy streams.
  stream.resize(encode(plain, stream, test::workspace()).stream_length);
  std::vector<std::uint8_t> output(buffer_size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode(stream, output));
    benchmark::ClobberMemory();
  }
  finish(state, plain.size(), stream.size());
}

void reference_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::size_t stream_length = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> stream = reference::gba_lz77_encode(plain);
    stream_length = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  finish(state, plain.size(), stream_length);
}

void scan_bench(benchmark::State& state) {
  std::vector<std::uint8_t> image = test::make_corpus(test::corpus_kind::random, image_limit, 4);
  std::vector<std::uint8_t> stream(room);
  stream.resize(encode_gba_lz77(test::make_corpus(test::corpus_kind::tiles, 0x1000, 2), stream, test::workspace()).stream_length);
  for (std::uint32_t i = 0; i < 300; ++i) {
    // Multiplication binds tighter than &, so this rounds i * 100000 down to a multiple of 4. The
    // last offset is 29,900,000, which leaves the streams clear of the pointers that start at
    // 0x1f00000 (32,505,856).
    const std::uint32_t offset = i * 100000 & ~3u;
    std::copy(stream.begin(), stream.end(), image.begin() + offset);
    const std::uint32_t pointer = gba_rom_address + offset;
    // Writes the pointer low byte first. The step of 7 puts the pointers at every alignment: for i
    // = 0, 1, 2, 3 the positions are 0, 3, 2, 1 modulo 4. Three bytes of noise stay between
    // neighbours.
    for (std::uint32_t b = 0; b < 4; ++b) image[0x1f00000 + 7 * i + b] = static_cast<std::uint8_t>(pointer >> (8 * b));
  }
  const auto work = std::make_unique<gba_scan_workspace>();
  std::size_t pointers = 0;
  for (auto _ : state) {
    pointers = scan_gba_streams(image, gba_lz77_type, decode_gba_lz77, *work).pointer_count;
    benchmark::ClobberMemory();
  }
  state.counters["pointers"] = static_cast<double>(pointers);
}

// cartpack [option] image.bin script.txt in folder, its output to /dev/null; true when it
// exits with status 0.
bool run_tool(const std::filesystem::path& folder, const char* option) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child applies these actions in the order they were added. The directory change affects the
  // child alone, so the relative image and script names resolve in folder while the benchmark
  // stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The argument list takes pointers to mutable char, so the arguments are held in strings whose
  // data() is writable.
  std::string tool = CARTPACK_EXE;
  std::string flag = option != nullptr ? option : "";
  std::string image = "image.bin";
  std::string script = "script.txt";
  // Two lists, because an empty flag would still reach the tool as an argument of its own. Each
  // ends in the null pointer that posix_spawn needs.
  char* with_option[] = {tool.data(), flag.data(), image.data(), script.data(), nullptr};
  char* without_option[] = {tool.data(), image.data(), script.data(), nullptr};
  pid_t child = 0;
  const int error =
      posix_spawn(&child, tool.c_str(), &actions, nullptr, option != nullptr ? with_option : without_option, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The order matters: the child is waited for only if the spawn succeeded, and status is read
  // only once waitpid has returned that child. A child ended by a signal fails WIFEXITED and gives
  // false.
  return error == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct process_kind {
  const char* name;     // the benchmark's middle part
  const char* command;  // the script's encode command
  const char* option;   // nullptr, or the option the tool is given
};

constexpr process_kind process_kinds[] = {
    {"lz77", "encode_gba_lz77", nullptr},
    {"lz77_optimal", "encode_gba_lz77", "--optimal"},
    {"rl", "encode_gba_rl", nullptr},
};

void process_bench(benchmark::State& state, const process_kind* k, test::corpus_kind kind) {
  // The process id keeps benchmark runs going on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("cartpack_gba_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool starts; the same goes for the two files below.
  std::ofstream(folder / "plain.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
  std::ofstream(folder / "image.bin", std::ios::binary) << "cartpack";
  std::ofstream(folder / "script.txt") << k->command << " 0 20000 plain.bin\n";
  bool ok = true;
  // run_tool stands first so that it runs on every pass; with ok in front, one failure would skip
  // the later passes.
  for (auto _ : state) ok = run_tool(folder, k->option) && ok;
  std::filesystem::remove_all(folder);
  if (!ok) state.SkipWithError("the tool did not encode the block");
}

const bool registered = [] {
  benchmark::RegisterBenchmark("gba_lz77/scan", scan_bench)->Unit(benchmark::kMillisecond);
  // A reference, so that &k points into the static array and stays valid when the benchmark runs,
  // after this loop has ended.
  for (const process_kind& k : process_kinds) {
    for (const auto kind : test::bench_corpus_kinds) {
      const std::string name = std::string("gba_process/") + k.name + "/" + std::string(test::corpus_name(kind));
      // Wall time is used because the work happens in a child process, outside this process's own
      // CPU time. Each repetition gives the mean of five starts and "min" takes the least: means
      // of 12, 10 and 11 ms report 10.
      benchmark::RegisterBenchmark(name.c_str(), process_bench, &k, kind)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(5)
          ->Repetitions(3)
          ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
          ->ReportAggregatesOnly(true);
    }
  }
  for (const auto kind : test::all_corpus_kinds) {
    const std::string name(test::corpus_name(kind));
    benchmark::RegisterBenchmark(("gba_lz77/encode/" + name).c_str(), encode_bench, encode_gba_lz77, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gba_lz77/optimal/" + name).c_str(), encode_bench, encode_gba_lz77_optimal, kind)
        ->Unit(benchmark::kMillisecond);
    // The decoder needs a stream to read, so its benchmark takes the matching encoder as well.
    benchmark::RegisterBenchmark(("gba_lz77/decode/" + name).c_str(), decode_bench, encode_gba_lz77, decode_gba_lz77,
                                 kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gba_lz77/reference_encode/" + name).c_str(), reference_bench, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gba_rl/encode/" + name).c_str(), encode_bench, encode_gba_rl, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gba_rl/optimal/" + name).c_str(), encode_bench, encode_gba_rl_optimal, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gba_rl/decode/" + name).c_str(), decode_bench, encode_gba_rl, decode_gba_rl, kind)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
