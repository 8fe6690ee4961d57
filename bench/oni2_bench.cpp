// oni2 encode and decode throughput on each corpus kind. The count field holds at most
// 32,767 bytes, so the plain data is the longest even length below that; the decoder
// gets its stream at the start of a whole 64 KiB block, as a decode job reads it.
#include <benchmark/benchmark.h>

#include "codecs/codec.h"
#include "support/corpus.h"

namespace {

using namespace cartpack;

constexpr std::size_t plain_length = 32766;

void encode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, plain_length, 1);
  std::vector<std::uint8_t> stream(buffer_size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode_oni2(plain, stream));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void decode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, plain_length, 1);
  std::vector<std::uint8_t> block(buffer_size);
  if (encode_oni2(plain, block).status != codec_status::ok) {
    state.SkipWithError("the plain data does not encode");
    return;
  }
  std::vector<std::uint8_t> output(buffer_size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_oni2(block, output));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

const bool registered = [] {
  for (const auto kind : test::all_corpus_kinds) {
    const std::string name(test::corpus_name(kind));
    benchmark::RegisterBenchmark(("oni2/encode/" + name).c_str(), encode_bench, kind);
    benchmark::RegisterBenchmark(("oni2/decode/" + name).c_str(), decode_bench, kind);
  }
  return true;
}();

}  // namespace
