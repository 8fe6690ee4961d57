// rampart and gyruss encode and decode throughput on each 64 KiB corpus file.
#include <benchmark/benchmark.h>

#include "codecs/codec.h"
#include "support/corpus.h"

namespace {

using namespace cartpack;

// Twice a block, so incompressible data encodes too; the tool itself would refuse it.
constexpr std::size_t room = 2 * buffer_size;

// The input and the stream buffer are made before the loop, so only the encode calls are timed,
// and each pass writes over the same stream.
void encode_bench(benchmark::State& state, encoder_fn* encode, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(plain, stream));
  }
  // Counted in plain bytes, not stream bytes, here and in decode_bench, so the two rates compare
  // directly whatever the compression ratio.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void decode_bench(benchmark::State& state, encoder_fn* encode, decoder_fn* decode, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
  const encode_result encoded = encode(plain, stream);
  // Cut to the encoded length, so the decoder is handed exactly the one stream and none of the
  // unused room after it.
  stream.resize(encoded.stream_length);
  std::vector<std::uint8_t> output(buffer_size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode(stream, output));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

// The lambda runs while this file's statics are initialised, which is how the benchmarks get
// registered without a call from elsewhere. The arguments after each function are stored and
// passed to it behind the state.
const bool registered = [] {
  for (const auto kind : test::all_corpus_kinds) {
    const std::string name(test::corpus_name(kind));
    benchmark::RegisterBenchmark(("rampart/encode/" + name).c_str(), encode_bench, encode_rampart, kind);
    benchmark::RegisterBenchmark(("rampart/decode/" + name).c_str(), decode_bench, encode_rampart, decode_rampart,
                                 kind);
    benchmark::RegisterBenchmark(("gyruss/encode/" + name).c_str(), encode_bench, encode_gyruss, kind);
    benchmark::RegisterBenchmark(("gyruss/decode/" + name).c_str(), decode_bench, encode_gyruss, decode_gyruss, kind);
  }
  return true;
}();

}  // namespace
