// Encodes in threads: every format's encoders on 64 KiB of text (or the most the format
// can count), in one thread and in eight at once, each thread with a workspace of its
// own. The bytes per second are those of all threads together, so eight threads over
// one is the scaling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "cartpack/format_table.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;

std::size_t plain_length_for(const codec_format& format) {
  const std::size_t length = std::min(buffer_size, format.max_plain_length);
  return length - length % format.plain_multiple;
}

void threads_bench(benchmark::State& state, encoder_fn* encode, std::size_t length) {
  const std::vector<std::uint8_t> plain = test::make_corpus(test::corpus_kind::text, length, 1);
  std::vector<std::uint8_t> stream(2 * buffer_size);
  encoder_workspace& work = test::workspace();
  for (auto _ : state) {
    benchmark::DoNotOptimize(encode(plain, stream, work));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

const bool registered = [] {
  for (const codec_format& format : codec_formats()) {
    const std::string name(format.name);
    for (const auto& [kind, encode] :
         {std::pair{"encode", format.encode}, std::pair{"encode_optimal", format.encode_optimal}}) {
      if (std::string_view(kind) == "encode_optimal" && format.encode_optimal == format.encode) continue;
      benchmark::RegisterBenchmark(("threads/" + name + "/" + kind).c_str(), threads_bench, encode,
                                   plain_length_for(format))
          ->Threads(1)
          ->Threads(8)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
