// gb encode and decode on each 64 KiB corpus file, with the plain reference search and
// LZ4's high-compression encoder at its maximum level on the same data as yardsticks.
#include <benchmark/benchmark.h>
#include <lz4hc.h>

#include "cartpack/codec.h"
#include "reference/gb_reference.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;

// Room for incompressible data too; the tool itself would refuse such a stream.
constexpr std::size_t room = 2 * buffer_size;

void set_counters(benchmark::State& state, std::size_t plain_length, std::size_t stream_length) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(plain_length));
  state.counters["ratio"] = static_cast<double>(stream_length) / static_cast<double>(plain_length);
}

void gb_encode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
  encode_result encoded{};
  encoder_workspace& work = test::workspace();
  for (auto _ : state) {
    encoded = encode_gb(plain, stream, work);
    benchmark::DoNotOptimize(encoded);
  }
  // A stream too long for the count field is refused: its length then says only how far it got.
  set_counters(state, plain.size(), encoded.status == codec_status::ok ? encoded.stream_length : 0);
}

void reference_encode_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::size_t stream_length = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> stream = reference::gb_encode(plain);
    stream_length = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  set_counters(state, plain.size(), stream_length);
}

void gb_decode_bench(benchmark::State& state, test::corpus_kind kind) {
  std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  // 64 KiB of noise cannot be counted in one stream: decode the longest head that can.
  std::vector<std::uint8_t> stream(room);
  encode_result encoded = encode_gb(plain, stream, test::workspace());
  while (encoded.status != codec_status::ok) {
    plain.resize(plain.size() - 256);
    encoded = encode_gb(plain, stream, test::workspace());
  }
  stream.resize(encoded.stream_length);
  std::vector<std::uint8_t> output(buffer_size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_gb(stream, output));
  }
  set_counters(state, plain.size(), stream.size());
  state.counters["stream"] = static_cast<double>(stream.size());
}

const bool registered = [] {
  for (const auto kind : test::bench_corpus_kinds) {
    const std::string name(test::corpus_name(kind));
    benchmark::RegisterBenchmark(("gb/encode/" + name).c_str(), gb_encode_bench, kind);
    benchmark::RegisterBenchmark(("gb/reference_encode/" + name).c_str(), reference_encode_bench, kind);
    // LZ4 HC at its maximum level on the same 64 KiB is registered once, as
    // lz4hc_max/encode/<kind>, by the default format's benchmark.
    benchmark::RegisterBenchmark(("gb/decode/" + name).c_str(), gb_decode_bench, kind);
  }
  return true;
}();

}  // namespace
