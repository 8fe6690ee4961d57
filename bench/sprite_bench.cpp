// sprite encode and decode throughput on each 64 KiB corpus file.
#include <benchmark/benchmark.h>

#include "codecs/codec.h"
#include "support/corpus.h"

namespace {

using namespace cartpack;

// Twice a block, so data the format does not suit (up to 9/8 of its size) encodes too;
// the tool itself would refuse that stream.
constexpr std::size_t room = 2 * buffer_size;

void encode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode_sprite(plain, stream));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void decode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
  const encode_result encoded = encode_sprite(plain, stream);
  stream.resize(encoded.stream_length);
  std::vector<std::uint8_t> output(buffer_size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_sprite(stream, output));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

const bool registered = [] {
  for (const auto kind : test::all_corpus_kinds) {
    const std::string name(test::corpus_name(kind));
    benchmark::RegisterBenchmark(("sprite/encode/" + name).c_str(), encode_bench, kind);
    benchmark::RegisterBenchmark(("sprite/decode/" + name).c_str(), decode_bench, kind);
  }
  return true;
}();

}  // namespace
