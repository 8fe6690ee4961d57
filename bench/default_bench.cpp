// The default format on each 64 KiB corpus file, against its peers in the same run:
//   default/encode/KIND       the tool's encoder
//   reference/encode/KIND     the plain exhaustive search (one pass: it takes up to seconds)
//   lz4hc_max/encode/KIND     LZ4 HC at its maximum level (a peer searching the same window)
//   default/decode/KIND, lz4/decode/KIND   decoding the same plain data
// bench/default_ratios.py turns the JSON output into the table of ratios in the README.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include "cartpack/codec.h"
#include "reference/default_reference.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;

// Room for the stream of incompressible data too; the tool itself would refuse it.
constexpr std::size_t room = 2 * buffer_size;

// The last argument stays 1 for all calls here, so the encoders and decoders measured for one kind
// work from the same plain bytes, and their rates and stream lengths can be compared.
std::vector<std::uint8_t> corpus(test::corpus_kind kind, std::size_t size) {
  return test::make_corpus(kind, size, 1);
}

// The library expects the total over the whole run, so the size of one pass is multiplied by the
// passes: 10 passes over 65,536 bytes count as 655,360. Decoders pass the plain size too, which
// puts both directions on one scale. Call it after the loop, when the iteration count is final.
void set_bytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void encode_bench(benchmark::State& state, test::corpus_kind kind, std::size_t size) {
  const std::vector<std::uint8_t> plain = corpus(kind, size);
  std::vector<std::uint8_t> stream(room);
  std::size_t stream_length = 0;
  encoder_workspace& work = test::workspace();
  for (auto _ : state) {
    const encode_result encoded = encode_default(plain, stream, work);
    stream_length = encoded.stream_length;
    benchmark::DoNotOptimize(stream.data());
  }
  state.counters["stream"] = static_cast<double>(stream_length);
  set_bytes(state, size);
}

void reference_bench(benchmark::State& state, test::corpus_kind kind, std::size_t size) {
  const std::vector<std::uint8_t> plain = corpus(kind, size);
  std::size_t stream_length = 0;
  for (auto _ : state) {
    // The reference returns a new vector on each pass, so its allocation is part of the time,
    // unlike the reused buffer of encode_bench.
    const std::vector<std::uint8_t> stream = test::encode_default_reference(plain);
    stream_length = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.counters["stream"] = static_cast<double>(stream_length);
  set_bytes(state, size);
}

void lz4hc_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = corpus(kind, buffer_size);
  // LZ4's bound is its worst case for this length, so even noise fits and the compressor does not
  // fail for want of room. Its interface counts in int, hence the casts.
  std::vector<char> stream(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
  int stream_length = 0;
  for (auto _ : state) {
    stream_length = LZ4_compress_HC(reinterpret_cast<const char*>(plain.data()), stream.data(),
                                    static_cast<int>(plain.size()), static_cast<int>(stream.size()), LZ4HC_CLEVEL_MAX);
    benchmark::DoNotOptimize(stream.data());
  }
  state.counters["stream"] = stream_length;
  set_bytes(state, plain.size());
}

void decode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = corpus(kind, buffer_size);
  std::vector<std::uint8_t> stream(room);
  // The encoder runs first and fills the roomy buffer; the resize then cuts it to the bytes
  // written, so the decoder is handed the stream without trailing zeros.
  stream.resize(encode_default(plain, stream, test::workspace()).stream_length);
  std::vector<std::uint8_t> output(buffer_size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_default(stream, output));
  }
  // One more decode outside the timed loop compares the decoded length with the plain length; a
  // mismatch marks the run as an error.
  if (decode_default(stream, output).decoded_length != plain.size()) state.SkipWithError("decode differs");
  state.counters["stream"] = static_cast<double>(stream.size());
  set_bytes(state, plain.size());
}

void lz4_decode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = corpus(kind, buffer_size);
  std::vector<char> stream(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
  const int stream_length = LZ4_compress_HC(reinterpret_cast<const char*>(plain.data()), stream.data(),
                                            static_cast<int>(plain.size()), static_cast<int>(stream.size()),
                                            LZ4HC_CLEVEL_MAX);
  std::vector<char> output(buffer_size);
  for (auto _ : state) {
    // The vector keeps its full bound size, so the decoder is given stream_length as the input
    // size; output.size() is the limit it may write up to.
    benchmark::DoNotOptimize(
        LZ4_decompress_safe(stream.data(), output.data(), stream_length, static_cast<int>(output.size())));
  }
  state.counters["stream"] = stream_length;
  set_bytes(state, plain.size());
}

// The lambda runs while this constant is initialized, which registers the benchmarks before main
// runs them. The true it returns only gives the constant a value.
const bool registered = [] {
  for (const auto kind : test::bench_corpus_kinds) {
    const std::string name(test::corpus_name(kind));
    benchmark::RegisterBenchmark(("default/encode/" + name).c_str(), encode_bench, kind, buffer_size);
    benchmark::RegisterBenchmark(("reference/encode/" + name).c_str(), reference_bench, kind, buffer_size)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("lz4hc_max/encode/" + name).c_str(), lz4hc_bench, kind);
    benchmark::RegisterBenchmark(("default/decode/" + name).c_str(), decode_bench, kind);
    benchmark::RegisterBenchmark(("lz4/decode/" + name).c_str(), lz4_decode_bench, kind);
  }
  return true;
}();

}  // namespace
