#include "support/corpus.h"

namespace cartpack::test {

std::uint64_t seeded_random::next() {
  state += 0x9e3779b97f4a7c15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

std::uint32_t seeded_random::below(std::uint32_t bound) {
  return static_cast<std::uint32_t>((next() >> 32) % bound);
}

std::string_view corpus_name(corpus_kind kind) {
  switch (kind) {
    case corpus_kind::random: return "random";
    case corpus_kind::zeros: return "zeros";
    case corpus_kind::two_letter: return "two_letter";
    case corpus_kind::tiles: return "tiles";
    case corpus_kind::tilemap: return "tilemap";
    case corpus_kind::text: return "text";
    case corpus_kind::period_1000: return "period_1000";
    case corpus_kind::period_1500: return "period_1500";
    case corpus_kind::records: return "records";
  }
  return "?";
}

namespace {

std::vector<std::uint8_t> random_tile(seeded_random& random) {
  // Four bit planes over a palette of 2 to 4 colours, so planes share bytes as real art does.
  const std::uint32_t colours = 2 + random.below(3);
  std::uint8_t pixels[64];
  for (auto& pixel : pixels) pixel = static_cast<std::uint8_t>(random.below(colours));
  // Real tiles have runs of one colour along a row.
  for (std::size_t i = 1; i < 64; ++i) {
    if (random.below(3) != 0) pixels[i] = pixels[i - 1];
  }
  std::vector<std::uint8_t> tile(32, 0);
  for (std::size_t row = 0; row < 8; ++row) {
    for (std::size_t column = 0; column < 8; ++column) {
      const std::uint8_t pixel = pixels[row * 8 + column];
      const auto bit = static_cast<std::uint8_t>(0x80 >> column);
      if (pixel & 1) tile[row * 2] |= bit;
      if (pixel & 2) tile[row * 2 + 1] |= bit;
      if (pixel & 4) tile[16 + row * 2] |= bit;
      if (pixel & 8) tile[16 + row * 2 + 1] |= bit;
    }
  }
  return tile;
}

void append_text_word(std::vector<std::uint8_t>& data, seeded_random& random) {
  static constexpr std::string_view words[] = {
      "the", "of", "and", "to", "a", "in", "is", "you", "that", "it", "he", "was", "for", "on", "are", "as",
      "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had", "by", "word", "but",
      "sword", "castle", "princess", "dragon", "potion", "gold", "hero", "village", "north", "cave",
      "treasure", "king", "magic", "shield", "monster", "door", "key", "chest", "inn", "rest"};
  const std::string_view word = words[random.below(std::size(words))];
  data.insert(data.end(), word.begin(), word.end());
  const std::uint32_t mark = random.below(20);
  if (mark == 0) data.push_back('.');
  if (mark == 1) data.push_back(',');
  if (mark == 2) data.push_back('\n');
  else data.push_back(' ');
}

}  // namespace

std::vector<std::uint8_t> make_corpus(corpus_kind kind, std::size_t size, std::uint64_t seed) {
  seeded_random random{seed * std::uint64_t{0x100000001b3} + static_cast<std::uint64_t>(kind)};
  std::vector<std::uint8_t> data;
  data.reserve(size + 64);
  switch (kind) {
    case corpus_kind::random:
      while (data.size() < size) data.push_back(random.byte());
      break;
    case corpus_kind::zeros:
      data.assign(size, 0);
      break;
    case corpus_kind::two_letter:
      while (data.size() < size) data.push_back(random.below(2) == 0 ? 'a' : 'b');
      break;
    case corpus_kind::tiles: {
      std::vector<std::vector<std::uint8_t>> set;
      for (int i = 0; i < 24; ++i) set.push_back(random_tile(random));
      while (data.size() < size) {
        const auto& tile = random.below(10) < 7 ? set[random.below(24)] : random_tile(random);
        data.insert(data.end(), tile.begin(), tile.end());
      }
      break;
    }
    case corpus_kind::tilemap: {
      // Rows of 32 words: a background tile with stretches of a few others, palette bits on top.
      while (data.size() < size) {
        const auto background = static_cast<std::uint16_t>(random.below(16));
        for (int column = 0; column < 32; ++column) {
          std::uint16_t tile = background;
          if (random.below(4) == 0) tile = static_cast<std::uint16_t>(0x20 + random.below(48));
          const auto word = static_cast<std::uint16_t>(tile | (random.below(8) == 0 ? 0x0400 : 0) | 0x2000);
          data.push_back(static_cast<std::uint8_t>(word & 0xff));
          data.push_back(static_cast<std::uint8_t>(word >> 8));
        }
      }
      break;
    }
    case corpus_kind::text:
      while (data.size() < size) append_text_word(data, random);
      break;
    case corpus_kind::period_1000:
    case corpus_kind::period_1500: {
      const std::size_t period = kind == corpus_kind::period_1000 ? 1000 : 1500;
      std::vector<std::uint8_t> block(period);
      for (auto& byte : block) byte = random.byte();
      for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t byte = block[i % period];
        if (kind == corpus_kind::period_1000 && random.below(500) == 0) byte = random.byte();
        data.push_back(byte);
      }
      break;
    }
    case corpus_kind::records: {
      std::uint8_t head[5];
      for (auto& byte : head) byte = random.byte();
      while (data.size() < size) {
        data.insert(data.end(), std::begin(head), std::end(head));
        for (int k = 0; k < 3; ++k) data.push_back(random.byte());
      }
      break;
    }
  }
  data.resize(size);
  return data;
}

}  // namespace cartpack::test
