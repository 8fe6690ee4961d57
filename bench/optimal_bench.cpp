// The greedy and the shortest-stream encoders side by side on each corpus kind, 64 KiB
// (oni2: the 32,766 bytes its count holds):
//   greedy/FORMAT/KIND, optimal/FORMAT/KIND
// with the stream length as the counter "stream" (0 when the stream is too long for a
// block: gb noise) and "saved", the bytes the optimal stream saves (optimal rows only).
// Also the 16 KiB blocks the figures were measured on, as optimal16k/....
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cartpack/codec.h"
#include "cartpack/format_table.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;

constexpr std::size_t room = 2 * buffer_size;

struct pair_of_encoders {
  std::string_view name;
  encoder_fn* greedy;
  encoder_fn* optimal;
  std::size_t length;
};

// Every format of the table with a shortest-stream encoder of its own, on as many whole
// 2-byte groups as a block holds and the format counts (oni2 codes plain bytes in pairs).
const std::vector<pair_of_encoders>& encoders() {
  static const std::vector<pair_of_encoders> pairs = [] {
    std::vector<pair_of_encoders> found;
    for (const codec_format& format : codec_formats()) {
      // The LZ family's shortest stream is its only one (lz_bench.cpp); gba_bench.cpp
      // measures the GBA formats'.
      if (format.encode_optimal == format.encode || format.name.starts_with("gba_")) continue;
      found.push_back({format.name, format.encode, format.encode_optimal,
                       std::min(buffer_size, format.max_plain_length) / 2 * 2});
    }
    return found;
  }();
  return pairs;
}

std::size_t stream_length_of(encoder_fn* encode, std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> stream(room);
  const encode_result encoded = encode(plain, stream, test::workspace());
  return encoded.status == codec_status::ok ? encoded.stream_length : 0;
}

void encode_bench(benchmark::State& state, const pair_of_encoders* pair, bool optimal, test::corpus_kind kind,
                  std::size_t length) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, length, 1);
  std::vector<std::uint8_t> stream(room);
  encoder_fn* const encode = optimal ? pair->optimal : pair->greedy;
  encoder_workspace& work = test::workspace();
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(plain, stream, work));
    benchmark::ClobberMemory();
  }
  const std::size_t stream_length = stream_length_of(encode, plain);
  state.counters["stream"] = static_cast<double>(stream_length);
  if (optimal) {
    const std::size_t greedy_length = stream_length_of(pair->greedy, plain);
    state.counters["saved"] =
        stream_length != 0 && greedy_length != 0 ? static_cast<double>(greedy_length - stream_length) : 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

const bool registered = [] {
  for (const auto& pair : encoders()) {
    for (const auto kind : test::bench_corpus_kinds) {
      const std::string suffix = std::string(pair.name) + "/" + std::string(test::corpus_name(kind));
      benchmark::RegisterBenchmark(("greedy/" + suffix).c_str(), encode_bench, &pair, false, kind, pair.length)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("optimal/" + suffix).c_str(), encode_bench, &pair, true, kind, pair.length)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("optimal16k/" + suffix).c_str(), encode_bench, &pair, true, kind,
                                   std::size_t{16384})
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
