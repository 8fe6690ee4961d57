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
    case corpus_kind::text_2: return "text_2";
    case corpus_kind::text_3: return "text_3";
    case corpus_kind::tiles_2: return "tiles_2";
    case corpus_kind::tiles_3: return "tiles_3";
    case corpus_kind::tilemap_2: return "tilemap_2";
    case corpus_kind::tilemap_3: return "tilemap_3";
    case corpus_kind::font_2bpp: return "font_2bpp";
    case corpus_kind::hdma: return "hdma";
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

// One glyph of a font: each row a stroke pattern from the font's own small set (glyphs
// share stems, bars and blank rows), in plane 0; plane 1 is the shadow, the pen shifted
// one pixel right and one row down. Rows are stored as plane 0, plane 1 byte pairs.
void append_glyph(std::vector<std::uint8_t>& data, seeded_random& random, const std::uint8_t (&strokes)[24]) {
  std::uint8_t pen[8] = {};
  // Most glyphs leave the top row and the last row blank, as a line's spacing.
  const std::size_t first = random.below(4) == 0 ? 0 : 1;
  for (std::size_t row = first; row < 7; ++row) {
    pen[row] = random.below(5) == 0 && row > first ? pen[row - 1] : strokes[random.below(24)];
  }
  for (std::size_t row = 0; row < 8; ++row) {
    const std::uint8_t above = row == 0 ? 0 : pen[row - 1];
    const auto shadow = static_cast<std::uint8_t>((above >> 1) & ~pen[row]);
    data.push_back(pen[row]);
    data.push_back(static_cast<std::uint8_t>(pen[row] | shadow));
  }
}

// One HDMA table: entries of a line count and a 16-bit value (a scroll or a colour), one
// value per entry while the count is 1..127, or with bit 7 set, that many lines each with
// its own value; 00 ends it. Values step along a gradient, or follow a triangle wave.
void append_hdma_table(std::vector<std::uint8_t>& data, seeded_random& random) {
  auto push_word = [&data](std::uint32_t word) {
    data.push_back(static_cast<std::uint8_t>(word & 0xff));
    data.push_back(static_cast<std::uint8_t>((word >> 8) & 0xff));
  };
  std::uint32_t value = random.below(0x8000);
  const std::uint32_t step = 1 + random.below(4);
  std::uint32_t lines = 0;
  while (lines < 224) {
    if (random.below(3) == 0) {
      // A wave: one value per line over a stretch of lines.
      const std::uint32_t count = 8 + random.below(56);
      const std::uint32_t amplitude = 2 + random.below(6);
      data.push_back(static_cast<std::uint8_t>(0x80 | count));
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t phase = k % (2 * amplitude);
        push_word(value + (phase < amplitude ? phase : 2 * amplitude - phase));
      }
      lines += count;
    } else {
      const std::uint32_t count = 1 + random.below(random.below(2) == 0 ? 4 : 16);
      data.push_back(static_cast<std::uint8_t>(count));
      push_word(value);
      value = (value + step) & 0x7fff;
      lines += count;
    }
  }
  data.push_back(0x00);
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
    case corpus_kind::tiles:
    case corpus_kind::tiles_2:
    case corpus_kind::tiles_3: {
      std::vector<std::vector<std::uint8_t>> set;
      for (int i = 0; i < 24; ++i) set.push_back(random_tile(random));
      while (data.size() < size) {
        const auto& tile = random.below(10) < 7 ? set[random.below(24)] : random_tile(random);
        data.insert(data.end(), tile.begin(), tile.end());
      }
      break;
    }
    case corpus_kind::tilemap:
    case corpus_kind::tilemap_2:
    case corpus_kind::tilemap_3: {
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
    case corpus_kind::text_2:
    case corpus_kind::text_3:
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
    case corpus_kind::font_2bpp: {
      // Fonts of 128 glyphs, each font with its own strokes.
      while (data.size() < size) {
        std::uint8_t strokes[24];
        for (auto& stroke : strokes) {
          // A stem, a bar, or two stems: the shapes letters are drawn from.
          const std::uint32_t shape = random.below(3);
          const auto left = static_cast<std::uint8_t>(0x80 >> random.below(6));
          if (shape == 0) stroke = left;
          if (shape == 1) stroke = static_cast<std::uint8_t>((0xfc << random.below(3)) >> random.below(3));
          if (shape == 2) stroke = static_cast<std::uint8_t>(left | (left >> (2 + random.below(3))));
        }
        for (int glyph = 0; glyph < 128 && data.size() < size; ++glyph) append_glyph(data, random, strokes);
      }
      break;
    }
    case corpus_kind::hdma:
      while (data.size() < size) append_hdma_table(data, random);
      break;
  }
  data.resize(size);
  return data;
}

}  // namespace cartpack::test
