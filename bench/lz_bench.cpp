// The LZ family on each corpus kind, 64 KiB (lz3: the first 32 KiB, the most its
// addresses reach):
//   lz_encode/FORMAT/KIND   the shortest-stream encoder in process; counters "stream" (its
//                           length) and, on the same bytes, "default", "default_opt" and
//                           "gb_opt": the seed formats' streams (0: too long for a block)
//   lz_decode/FORMAT/KIND   the decoder on that stream
//   lz_process/FORMAT/KIND  the whole tool: cartpack started on a script that encodes the
//                           file into an image and waits for, process start and exit counted
//                           (wall time; the "min" row is the best of the repetitions; noise,
//                           whose stream passes a block, is searched whole and then refused)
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
#include <vector>

#include "cartpack/format_table.h"
#include "support/corpus.h"
#include "support/workspace.h"

extern char** environ;

namespace {

using namespace cartpack;

constexpr std::size_t room = 2 * buffer_size;

struct member {
  const char* name;
  std::size_t length;
};

constexpr member members[] = {
    {"lz1", buffer_size}, {"lz2", buffer_size}, {"lz3", 32768}, {"lz5", buffer_size}, {"hal", buffer_size},
};

std::size_t stream_length_of(std::string_view format, bool optimal, std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> stream(room);
  const encode_result encoded = (optimal ? find_format(format)->encode_optimal : find_format(format)->encode)(plain, stream, test::workspace());
  return encoded.status == codec_status::ok ? encoded.stream_length : 0;
}

void encode_bench(benchmark::State& state, const member* m, test::corpus_kind kind) {
  const codec_format& format = *find_format(m->name);
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, m->length, 1);
  std::vector<std::uint8_t> stream(room);
  encoder_workspace& work = test::workspace();
  for (auto _ : state) {
    benchmark::DoNotOptimize(format.encode(plain, stream, work));
    benchmark::ClobberMemory();
  }
  state.counters["stream"] = static_cast<double>(stream_length_of(m->name, false, plain));
  state.counters["default"] = static_cast<double>(stream_length_of("default", false, plain));
  state.counters["default_opt"] = static_cast<double>(stream_length_of("default", true, plain));
  state.counters["gb_opt"] = static_cast<double>(stream_length_of("gb", true, plain));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void decode_bench(benchmark::State& state, const member* m, test::corpus_kind kind) {
  const codec_format& format = *find_format(m->name);
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, m->length, 1);
  std::vector<std::uint8_t> stream(room);
  const encode_result encoded = format.encode(plain, stream, test::workspace());
  if (encoded.status != codec_status::ok) {
    state.SkipWithError("no stream for a block");
    return;
  }
  std::vector<std::uint8_t> out(buffer_size);
  const std::span<const std::uint8_t> block = std::span(stream).first(encoded.stream_length);
  for (auto _ : state) {
    benchmark::DoNotOptimize(format.decode(block, out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

// cartpack image.bin script.txt in folder, its output to /dev/null; true when it exits
// with the status expected.
bool run_tool(const std::filesystem::path& folder, int expected_status) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char tool[] = CARTPACK_EXE;
  char image[] = "image.bin";
  char script[] = "script.txt";
  char* arguments[] = {tool, image, script, nullptr};
  pid_t child = 0;
  const int error = posix_spawn(&child, tool, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return error == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == expected_status;
}

void process_bench(benchmark::State& state, const member* m, test::corpus_kind kind) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("cartpack_lz_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, m->length, 1);
  std::ofstream(folder / "plain.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
  std::ofstream(folder / "image.bin", std::ios::binary) << "cartpack";
  std::ofstream(folder / "script.txt") << "encode_" << m->name << " 0 20000 plain.bin\n";
  // Noise needs more than a block: the tool runs the whole search, then refuses (status 1).
  const int expected_status = stream_length_of(m->name, false, plain) > buffer_size ? 1 : 0;
  bool ok = true;
  for (auto _ : state) ok = run_tool(folder, expected_status) && ok;
  std::filesystem::remove_all(folder);
  if (!ok) state.SkipWithError("the tool did not encode the block");
}

const bool registered = [] {
  for (const member& m : members) {
    for (const auto kind : test::all_corpus_kinds) {
      const std::string suffix = std::string(m.name) + "/" + std::string(test::corpus_name(kind));
      benchmark::RegisterBenchmark(("lz_encode/" + suffix).c_str(), encode_bench, &m, kind)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("lz_decode/" + suffix).c_str(), decode_bench, &m, kind)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("lz_process/" + suffix).c_str(), process_bench, &m, kind)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(5)
          ->Repetitions(3)
          ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
          ->ReportAggregatesOnly(true);
    }
  }
  return true;
}();

}  // namespace
