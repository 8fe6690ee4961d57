// The patch writers and the checksum on 4 MiB images: a clean image and the same image
// after a run of encodes, with edits scattered over it (blocks rewritten in place, single
// bytes, a grown end), and the worst case for the BPS index, an image of few distinct bytes.
// The BPS writer also on images of 1, 2 and 4 MiB of several kinds after scattered block
// edits (rewritten, revised, grown, grown and moved), its patch's size a counter.
#include <benchmark/benchmark.h>

#include <vector>

#include "finish/bps.h"
#include "finish/checksum.h"
#include "finish/header.h"
#include "finish/ips.h"
#include "support/corpus.h"
#include "support/edit_pairs.h"
#include "support/workspace.h"

namespace {

using namespace cartpack;

constexpr std::size_t image_size = 4 * 1024 * 1024;

struct image_pair {
  std::vector<std::uint8_t> source;
  std::vector<std::uint8_t> target;
};

// edits blocks of up to 2 KiB of new bytes and as many single bytes, at seeded places.
image_pair scattered_edits(test::corpus_kind kind, std::size_t edits, std::size_t grow) {
  image_pair pair{test::make_corpus(kind, image_size, 1), {}};
  pair.target = pair.source;
  test::seeded_random random{2};
  for (std::size_t e = 0; e < edits; ++e) {
    const std::size_t at = random.below(image_size - 4096);
    const std::size_t length = 1 + random.below(2048);
    for (std::size_t k = 0; k < length; ++k) pair.target[at + k] = random.byte();
    pair.target[random.below(image_size)] ^= 0x40;
  }
  for (std::size_t k = 0; k < grow; ++k) pair.target.push_back(random.byte());
  return pair;
}

void set_counters(benchmark::State& state, std::size_t image_length, std::size_t patch_length) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(image_length));
  state.counters["patch_bytes"] = static_cast<double>(patch_length);
}

void time_bps(benchmark::State& state, std::span<const std::uint8_t> source, std::span<const std::uint8_t> target) {
  std::vector<std::uint8_t> patch(bps_patch_bound(source.size(), target.size()));
  patch_result result{};
  for (auto _ : state) {
    result = write_bps(source, target, patch, test::patch_workspace());
    benchmark::DoNotOptimize(result);
  }
  set_counters(state, target.size(), result.patch_length);
}

void bps_write_bench(benchmark::State& state, test::corpus_kind kind, std::size_t edits, std::size_t grow) {
  const image_pair pair = scattered_edits(kind, edits, grow);
  time_bps(state, pair.source, pair.target);
}

void bps_block_edits_bench(benchmark::State& state, test::corpus_kind kind, std::size_t mib, std::size_t blocks) {
  const test::edited_image pair = test::scattered_block_edits(kind, mib << 20, blocks, blocks);
  time_bps(state, pair.source, pair.target);
}

void ips_write_bench(benchmark::State& state, test::corpus_kind kind, std::size_t edits, std::size_t grow) {
  const image_pair pair = scattered_edits(kind, edits, grow);
  std::vector<std::uint8_t> patch(ips_patch_bound(pair.target.size()));
  patch_result result{};
  for (auto _ : state) {
    result = write_ips(pair.source, pair.target, patch);
    benchmark::DoNotOptimize(result);
  }
  set_counters(state, pair.target.size(), result.patch_length);
}

void checksum_bench(benchmark::State& state) {
  // 3 MiB: the last MiB counts twice.
  std::vector<std::uint8_t> image = test::make_corpus(test::corpus_kind::tiles, 3 * 1024 * 1024, 1);
  image[0x7fc0 + map_mode_field] = 0x20;
  for (std::size_t k = 0; k < title_length; ++k) image[0x7fc0 + k] = 'A';
  image[0x7fc0 + reset_vector_field + 1] = 0x80;
  const cartridge_header header = find_header(image);
  if (header.status != header_status::found) {
    state.SkipWithError("no header");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(compute_checksum(image, header));
  set_counters(state, image.size(), 0);
}

const bool registered = [] {
  struct shape {
    const char* name;
    test::corpus_kind kind;
    std::size_t edits;
    std::size_t grow;
  };
  for (const shape s : {shape{"tiles/20_edits", test::corpus_kind::tiles, 20, 0},
                        shape{"tiles/500_edits", test::corpus_kind::tiles, 500, 0},
                        shape{"tiles/200_edits_grown_64k", test::corpus_kind::tiles, 200, 65536},
                        shape{"random/200_edits", test::corpus_kind::random, 200, 0},
                        shape{"two_letter/200_edits", test::corpus_kind::two_letter, 200, 0}}) {
    benchmark::RegisterBenchmark((std::string("bps/write/") + s.name).c_str(), bps_write_bench, s.kind, s.edits,
                                 s.grow)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("ips/write/") + s.name).c_str(), ips_write_bench, s.kind, s.edits,
                                 s.grow)
        ->Unit(benchmark::kMillisecond);
  }
  using enum test::corpus_kind;
  for (const test::corpus_kind kind : {random, tiles, text, tilemap, records, font_2bpp, hdma, two_letter}) {
    for (const std::size_t mib : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
      const std::size_t blocks = mib == 4 ? 50 : mib * 10 + 10;
      const std::string name = "bps/block_edits/" + std::string(test::corpus_name(kind)) + "/" + std::to_string(mib) +
                               "_mib_" + std::to_string(blocks) + "_blocks";
      benchmark::RegisterBenchmark(name.c_str(), bps_block_edits_bench, kind, mib, blocks)->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("checksum/3_mib", checksum_bench)->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
