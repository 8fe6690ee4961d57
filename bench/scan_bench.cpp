// scan_sprite on a 16 MiB image: the search alone with few calls, many calls and the
// worst case (every byte a JSL opcode), then the whole command beside the bare read of
// the same file, which the scan should cost no more than.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "driver/run.h"
#include "driver/scan_job.h"
#include "scan/nametable_calls.h"
#include "support/corpus.h"

namespace {

using namespace cartpack;

constexpr std::size_t image_size = image_limit;

// Writes 13 bytes: pea $00xx with the bank, pea $8000, pea $2000, then jsl $c00d49. The copy does
// not check bounds, so the caller must leave 13 bytes from at.
void place_call(std::vector<std::uint8_t>& image, std::size_t at, std::uint8_t bank) {
  const std::uint8_t call[] = {0xf4, bank, 0x00, 0xf4, 0x00, 0x80, 0xf4, 0x00, 0x20, 0x22, 0x49, 0x0d, 0xc0};
  std::copy(std::begin(call), std::end(call), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// Noise (a JSL opcode every 256 bytes or so) with calls every spacing bytes.
std::vector<std::uint8_t> make_image(std::size_t spacing) {
  std::vector<std::uint8_t> image = test::make_corpus(test::corpus_kind::random, image_size, 5);
  // Starts half a spacing in: for 64 the calls sit at 32, 96 and so on, up to 16,777,184, whose 13
  // bytes still fit in 16 MiB. A spacing under 13 would make calls overwrite each other.
  for (std::size_t at = spacing / 2; at + 13 <= image.size(); at += spacing) place_call(image, at, 0xc1);
  return image;
}

// The first call builds both images, whichever is asked for, and they stay until exit, so spans
// over them remain valid. Any spacing other than 64 gets the few-calls image.
const std::vector<std::uint8_t>& image_with(std::size_t spacing) {
  static std::vector<std::uint8_t> few = make_image(1 << 20);  // 16 calls
  static std::vector<std::uint8_t> many = make_image(64);      // 262,144 calls
  return spacing == 64 ? many : few;
}

// Resumes one byte past each position found and stops once the search returns the image size or
// more. As p is inside the image, p + 1 is at most its size.
std::size_t count_calls(std::span<const std::uint8_t> image) {
  std::size_t calls = 0;
  for (std::size_t p = find_nametable_call(image, 0); p < image.size(); p = find_nametable_call(image, p + 1)) {
    benchmark::DoNotOptimize(call_block_offset(image, p));
    ++calls;
  }
  return calls;
}

void search_bench(benchmark::State& state, std::span<const std::uint8_t> image) {
  std::size_t calls = 0;
  for (auto _ : state) calls = count_calls(image);
  state.counters["calls"] = static_cast<double>(calls);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

// The image in a temporary file, as the ROM image of a run whose lines go to /dev/null.
struct rom_in_file {
  // Members are initialised in this order, and run binds to *buffers, so buffers must stay
  // declared above run.
  std::FILE* file = std::tmpfile();
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::unique_ptr<run_buffers> buffers = std::make_unique_for_overwrite<run_buffers>();
  run_state run{*buffers};
  explicit rom_in_file(const std::vector<std::uint8_t>& image) {
    std::fwrite(image.data(), 1, image.size(), file);
    // The run reads through the descriptor, which does not see bytes still held in stdio's buffer,
    // so without the flush the end of the image could be missing.
    std::fflush(file);
    run.image.rom_file = fileno(file);
    run.image.rom_path = "bench.rom";
    run.console.out = sink;
  }
  ~rom_in_file() {
    std::fclose(file);
    std::fclose(sink);
  }
};

void command_bench(benchmark::State& state, std::size_t spacing) {
  rom_in_file rom(image_with(spacing));
  for (auto _ : state) scan_sprite(rom.run);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

// Reads the same kind of file into the same scan_buffer as a run has, giving the command
// benchmarks their baseline.
void read_bench(benchmark::State& state) {
  rom_in_file rom(image_with(1 << 20));
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_at(rom.run.image.rom_file, 0, rom.buffers->scan_buffer));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

// The images are built when a benchmark first runs, not here, so registration stays cheap.
const bool registered = [] {
  benchmark::RegisterBenchmark("scan/search/few_calls", [](benchmark::State& state) {
    search_bench(state, image_with(1 << 20));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scan/search/many_calls", [](benchmark::State& state) {
    search_bench(state, image_with(64));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scan/search/zeros", [](benchmark::State& state) {
    // Static because the library may call the body several times while it settles the iteration
    // count; the 16 MiB is filled once.
    static const std::vector<std::uint8_t> zeros(image_size, 0);
    search_bench(state, zeros);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scan/search/all_jsl_opcodes", [](benchmark::State& state) {
    static const std::vector<std::uint8_t> jsl(image_size, 0x22);
    search_bench(state, jsl);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scan/read_file_only", read_bench)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scan/command/few_calls", [](benchmark::State& state) {
    command_bench(state, 1 << 20);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("scan/command/many_calls", [](benchmark::State& state) {
    command_bench(state, 64);
  })->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
