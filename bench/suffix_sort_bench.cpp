// The suffix sort behind the default format's suffix array index, on its own: 64 KiB of
// each corpus kind. The adaptive search builds it once a call's candidate lists cost too
// much (two-letter data, tiles), so its time is part of those encodes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cartpack/codec.h"
#include "codecs/suffix_sort.h"
#include "support/corpus.h"

namespace {

using namespace cartpack;

void sort_bench(benchmark::State& state, test::corpus_kind kind) {
  const std::vector<std::uint8_t> plain = test::make_corpus(kind, buffer_size, 1);
  std::vector<std::int32_t> order(plain.size());
  const auto area = std::make_unique<suffix_sort_area>();
  for (auto _ : state) {
    sort_suffixes(plain, order, *area);
    benchmark::DoNotOptimize(order.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

const bool registered = [] {
  for (const auto kind : test::all_corpus_kinds) {
    benchmark::RegisterBenchmark(("suffix_sort/" + std::string(test::corpus_name(kind))).c_str(), sort_bench, kind);
  }
  return true;
}();

}  // namespace
