// nametable encode and decode throughput on each 64 KiB corpus file.
#include <benchmark/benchmark.h>

#include "codecs/codec.h"
#include "support/corpus.h"

namespace {

using namespace cartpack;

// Room for a stream of raw records only (33 bytes per 32), which the tool would refuse.
constexpr std::size_t room = 2 * buffer_size;

void encode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode_nametable(plain, stream));
    // Makes the compiler treat the stream's bytes as read, since only the returned result goes
    // through DoNotOptimize.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void decode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
  const encode_result encoded = encode_nametable(plain, stream);
  // Cuts the buffer to the bytes written, so the decoder gets the stream without the unused zeros
  // behind it. The encoding happens before the loop and is not timed.
  stream.resize(encoded.stream_length);
  std::vector<std::uint8_t> output(buffer_size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_nametable(stream, output));
    benchmark::ClobberMemory();
  }
  // The plain length is counted here, not the stream's, so decode and encode rates are in the same
  // unit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

// Initializing this constant runs the lambda, and so registers both benchmarks for each kind
// before main runs them.
const bool registered = [] {
  for (const auto kind : test::all_corpus_kinds) {
    const std::string name(test::corpus_name(kind));
    benchmark::RegisterBenchmark(("nametable/encode/" + name).c_str(), encode_bench, kind);
    benchmark::RegisterBenchmark(("nametable/decode/" + name).c_str(), decode_bench, kind);
  }
  return true;
}();

}  // namespace
