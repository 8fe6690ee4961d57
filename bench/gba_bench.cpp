// The GBA BIOS formats on each 64 KiB corpus file: the greedy encoder, the
// shortest-stream encoder, the decoder, and for LZ77 the plain search that tries every
// distance, as a yardstick:
//   gba_lz77/{encode,optimal,decode,reference_encode}/KIND, gba_rl/{encode,optimal,decode}/KIND
// with the stream length as the counter "stream"; and the LZ77 scan of a 32 MiB image of
// noise with 300 pointed-to streams (gba_lz77/scan, with the streams it found).
#include <benchmark/benchmark.h>

#include <memory>

#include "cartpack/codec.h"
#include "cartpack/gba.h"
#include "reference/gba_reference.h"
#include "scan/gba_streams.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;

constexpr std::size_t room = gba_lz77_max_stream_length;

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
    benchmark::ClobberMemory();
  }
  finish(state, plain.size(), encoded.stream_length);
}

void decode_bench(benchmark::State& state, encoder_fn* encode, decoder_fn* decode, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::uint8_t> stream(room);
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
    const std::uint32_t offset = i * 100000 & ~3u;
    std::copy(stream.begin(), stream.end(), image.begin() + offset);
    const std::uint32_t pointer = gba_rom_address + offset;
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

const bool registered = [] {
  benchmark::RegisterBenchmark("gba_lz77/scan", scan_bench)->Unit(benchmark::kMillisecond);
  for (const auto kind : test::all_corpus_kinds) {
    const std::string name(test::corpus_name(kind));
    benchmark::RegisterBenchmark(("gba_lz77/encode/" + name).c_str(), encode_bench, encode_gba_lz77, kind)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("gba_lz77/optimal/" + name).c_str(), encode_bench, encode_gba_lz77_optimal, kind)
        ->Unit(benchmark::kMillisecond);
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
