// Deterministic test and benchmark data: the same kind, size and seed give the same
// bytes on every machine (a fixed generator, no standard distributions).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cartpack::test {

enum class corpus_kind {
  random,       // uniform noise: nothing repeats
  zeros,        // one long run
  two_letter,   // random a/b: countless short matches, the worst case for candidate lists
  tiles,        // 4bpp 8x8 tiles (32 bytes), a small set repeated with fresh ones mixed in
  tilemap,      // 16-bit little-endian tilemap words: rows of few tiles, runs and repeats
  text,         // English-like words, spaces and punctuation
  period_1000,  // a 1000-byte block over and over, with a rare changed byte
  period_1500,  // a 1500-byte block over and over
  records,      // 8-byte records that all begin with the same five bytes, the last three random
  // Benchmark kinds, after the others so those keep their values and bytes: text, tiles
  // and tilemaps from fresh generator states, so no figure rests on one input.
  text_2,
  text_3,
  tiles_2,
  tiles_3,
  tilemap_2,
  tilemap_3,
  font_2bpp,    // 8x8 glyphs in 2 bit planes (16 bytes): one pen colour over a shadow
  hdma,         // scanline tables: line counts and 16-bit values, gradients and waves, 00 at each end
};

inline constexpr std::array all_corpus_kinds{
    corpus_kind::random, corpus_kind::zeros,   corpus_kind::two_letter,  corpus_kind::tiles,
    corpus_kind::tilemap, corpus_kind::text,   corpus_kind::period_1000, corpus_kind::period_1500,
    corpus_kind::records,
};

// Every kind the benchmarks measure: the ones above, two more seeds of text, tiles and
// tilemaps, a font and HDMA tables.
inline constexpr std::array bench_corpus_kinds{
    corpus_kind::random,    corpus_kind::zeros,     corpus_kind::two_letter,  corpus_kind::tiles,
    corpus_kind::tiles_2,   corpus_kind::tiles_3,   corpus_kind::tilemap,     corpus_kind::tilemap_2,
    corpus_kind::tilemap_3, corpus_kind::text,      corpus_kind::text_2,      corpus_kind::text_3,
    corpus_kind::font_2bpp, corpus_kind::hdma,      corpus_kind::period_1000, corpus_kind::period_1500,
    corpus_kind::records,
};

std::string_view corpus_name(corpus_kind kind);

std::vector<std::uint8_t> make_corpus(corpus_kind kind, std::size_t size, std::uint64_t seed);

// A small seeded generator (splitmix64) for tests that want their own random data.
struct seeded_random {
  std::uint64_t state;
  std::uint64_t next();
  std::uint32_t below(std::uint32_t bound);  // 0 .. bound - 1
  std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 56); }
};

}  // namespace cartpack::test
