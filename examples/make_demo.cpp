// Makes the demo ROM image: 64 KiB of synthetic data holding one real stream of every
// format at a fixed offset, each encoded by the tool's own encoders, and a little 65816
// code that calls the nametable decompressor, for scan_sprite to find, and ROM pointers to
// the GBA blocks, for scan_gba_lz77 to find. No game data.
//   make_demo OUT.rom
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "cartpack/format_table.h"
#include "cartpack/gba.h"

namespace {

constexpr std::size_t image_size = 0x10000;

// The kind of plain bytes a block holds.
enum class plain_kind { tile_like, graphics };

struct demo_block {
  std::string_view format;
  std::size_t offset;
  std::size_t plain_length;
  plain_kind kind = plain_kind::tile_like;
};

// Offsets match examples/demo.txt.
constexpr demo_block blocks[] = {
    {"rampart", 0x1000, 0x400},
    {"gyruss", 0x2000, 0x400},
    {"oni2", 0x5000, 0x400},    // even and at most 32,766 bytes: no padding byte
    {"sprite", 0x6000, 0x400},  // whole groups of 8
    {"nametable", 0x8000, 0x400},
    {"nametable", 0x9000, 0x400},
    {"gb", 0x4000, 0x400},
    {"default", 0x3000, 0x800},
    {"gba_lz77", 0x7000, 0x800},
    {"gba_rl", 0xf000, 0x400},

    // The LZ family: 1bpp graphics with flipped, mirrored and inverted tiles, which the
    // members' bit-reversed, backward and inverted copies take.
    {"lz1", 0xa000, 0x600, plain_kind::graphics},
    {"lz2", 0xb000, 0x600, plain_kind::graphics},
    {"lz3", 0xc000, 0x600, plain_kind::graphics},
    {"lz5", 0xd000, 0x600, plain_kind::graphics},
    {"hal", 0xe000, 0x600, plain_kind::graphics},
};

// ROM pointers (08000000 + offset, little-endian) to the GBA blocks, the way a game's
// tables hold them.
constexpr std::size_t pointer_offset = 0x200;
constexpr std::uint32_t gba_pointers[] = {0x08007000, 0x0800f000};

// 65816 code at file offset 0100 ($C0:0100 in a HiROM map) that loads both nametable
// blocks through the decompressor at $C0:0D49, the way a game does; the demo script's
// scan_sprite finds these two calls.
constexpr std::size_t code_offset = 0x100;
constexpr std::uint8_t code[] = {
    0xf4, 0xc0, 0x00,        // pea $00c0     bank of the block
    0xf4, 0x00, 0x80,        // pea $8000     its address in the bank
    0xf4, 0x00, 0x20,        // pea $2000     VRAM target
    0x22, 0x49, 0x0d, 0xc0,  // jsl $c00d49
    0xf4, 0xc0, 0x00,        // pea $00c0
    0xf4, 0x00, 0x90,        // pea $9000
    0xf4, 0x00, 0x24,        // pea $2400
    0x22, 0x49, 0x0d, 0xc0,  // jsl $c00d49
    0x6b,                    // rtl
};
// The decompressor itself is a bare rtl here.
constexpr std::size_t decompressor_offset = 0x0d49;

// Tile-like bytes: stretches of one value, short patterns and a little noise.
std::vector<std::uint8_t> make_plain(std::size_t length, std::uint32_t seed) {
  std::vector<std::uint8_t> plain;
  std::uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(state >> 16);
  };
  while (plain.size() < length) {
    const std::uint8_t choice = next() % 4;
    const std::uint8_t value = next();
    const std::size_t stretch = 2 + next() % 24;
    for (std::size_t i = 0; i < stretch && plain.size() < length; ++i) {
      if (choice == 0) plain.push_back(value);
      else if (choice == 1) plain.push_back(static_cast<std::uint8_t>(value + (i & 1)));
      else plain.push_back(next());
    }
  }
  return plain;
}

// Graphics-like bytes: 8-byte 1bpp tiles, each one of a blank or solid tile, a fresh shape
// (rows of a few set pixels, often repeated), a gradient of rows, or an earlier tile again,
// flipped left to right (every byte's bits reversed), upside down (the rows backwards) or
// with its pixels inverted.
std::vector<std::uint8_t> make_graphics(std::size_t length, std::uint32_t seed) {
  std::vector<std::uint8_t> plain;
  std::uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(state >> 16);
  };
  const auto reversed_bits = [](std::uint8_t byte) {
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) reversed = static_cast<std::uint8_t>(reversed << 1 | ((byte >> bit) & 1));
    return reversed;
  };
  constexpr std::size_t tile = 8;
  while (plain.size() < length) {
    const std::size_t tiles_so_far = plain.size() / tile;
    const std::uint8_t choice = tiles_so_far < 4 ? 3 : next() % 8;
    const std::size_t earlier = tiles_so_far == 0 ? 0 : tile * (next() % tiles_so_far);
    std::uint8_t rows[tile];
    for (std::size_t row = 0; row < tile; ++row) {
      switch (choice) {
        case 0: rows[row] = 0; break;
        case 1: rows[row] = static_cast<std::uint8_t>(row + (seed & 0xf0)); break;
        case 2: rows[row] = reversed_bits(plain[earlier + row]); break;
        case 3:
        case 4: rows[row] = row > 0 && next() % 3 == 0 ? rows[row - 1] : static_cast<std::uint8_t>(next() & next()); break;
        case 5: rows[row] = plain[earlier + tile - 1 - row]; break;
        case 6: rows[row] = static_cast<std::uint8_t>(~plain[earlier + row]); break;
        default: rows[row] = plain[earlier + row]; break;
      }
    }
    for (std::size_t row = 0; row < tile && plain.size() < length; ++row) plain.push_back(rows[row]);
  }
  return plain;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_demo OUT.rom\n", stderr);
    return 2;
  }
  std::vector<std::uint8_t> image(image_size, 0);
  // A recognisable header so a hex dump of the image shows what it is.
  constexpr std::string_view title = "CARTPACK DEMO ROM - SYNTHETIC DATA";
  std::copy(title.begin(), title.end(), image.begin());

  std::copy(std::begin(code), std::end(code), image.begin() + code_offset);
  image[decompressor_offset] = 0x6b;

  for (std::size_t i = 0; i < std::size(gba_pointers); ++i) {
    for (std::size_t b = 0; b < 4; ++b) {
      image[pointer_offset + 4 * i + b] = static_cast<std::uint8_t>(gba_pointers[i] >> (8 * b));
    }
  }

  std::vector<std::uint8_t> stream(cartpack::max_stream_size);
  const std::unique_ptr<cartpack::encoder_workspace> work = cartpack::make_encoder_workspace();
  if (!work) return 1;
  std::uint32_t seed = 1;
  for (const demo_block& block : blocks) {
    const cartpack::codec_format* format = cartpack::find_format(block.format);
    if (format == nullptr) {
      std::fprintf(stderr, "make_demo: no format %.*s\n", static_cast<int>(block.format.size()), block.format.data());
      return 1;
    }
    const std::vector<std::uint8_t> plain = block.kind == plain_kind::graphics ? make_graphics(block.plain_length, seed++)
                                                                                : make_plain(block.plain_length, seed++);
    const cartpack::encode_result encoded = format->encode(plain, stream, *work);
    if (encoded.status != cartpack::codec_status::ok || block.offset + encoded.stream_length > image_size) {
      std::fprintf(stderr, "make_demo: cannot place the %.*s block\n", static_cast<int>(block.format.size()),
                   block.format.data());
      return 1;
    }
    std::copy_n(stream.begin(), encoded.stream_length, image.begin() + static_cast<std::ptrdiff_t>(block.offset));
  }

  std::FILE* const out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
