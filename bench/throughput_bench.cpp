// Encode and decode throughput of the single-pass formats on each corpus kind: 64 KiB
// of plain data, or the most the format can count (oni2: 32,767 bytes). The default and
// gb formats, whose searches have plain twins and a peer to be measured against, have
// benchmarks of their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "cartpack/format_table.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;

// Twice a block, so data a format does not suit encodes too (the tool would refuse
// such a stream; its cost is still worth knowing).
constexpr std::size_t room = 2 * buffer_size;

std::size_t plain_length_for(const codec_format& format) {
  const std::size_t length = std::min(buffer_size, format.max_plain_length);
  return length - length % format.plain_multiple;
}

void encode_bench(benchmark::State& state, const codec_format* format, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, plain_length_for(*format), 1);
  std::vector<std::uint8_t> stream(room);
  encoder_workspace& work = test::workspace();
  for (auto _ : state) {
    benchmark::DoNotOptimize(format->encode(plain, stream, work));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

// The stream is decoded from the start of a whole block, as a decode job reads it.
void decode_bench(benchmark::State& state, const codec_format* format, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, plain_length_for(*format), 1);
  std::vector<std::uint8_t> block(room);
  if (format->encode(plain, block, test::workspace()).status != codec_status::ok) {
    state.SkipWithError("the plain data does not encode");
    return;
  }
  std::vector<std::uint8_t> output(buffer_size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(format->decode(std::span(block).first(buffer_size), output));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

const bool registered = [] {
  for (const codec_format& table_format : codec_formats()) {
    const std::string_view name = table_format.name;
    // These have benchmarks of their own: default_bench.cpp, gb_bench.cpp, gba_bench.cpp, and
    // lz_bench.cpp for the LZ family (the rows whose copies go by address).
    if (name == "default" || name == "gb" || name.starts_with("gba_") || table_format.copies_by_address) continue;
    const codec_format* const format = &table_format;
    for (const auto kind : test::bench_corpus_kinds) {
      const std::string suffix(test::corpus_name(kind));
      benchmark::RegisterBenchmark((std::string(name) + "/encode/" + suffix).c_str(), encode_bench, format, kind);
      benchmark::RegisterBenchmark((std::string(name) + "/decode/" + suffix).c_str(), decode_bench, format, kind);
    }
  }
  return true;
}();

}  // namespace
