// The 3-bit command family as data: the frame every member shares, and each member's table
// of commands. One decoder and one shortest-stream encoder read these tables; a new member
// is a table here and its case table in the tests. Internal to the codecs.
//
// Frame, common to all members:
//   CCC LLLLL              short header: command C (0-6), count L + 1 (1-32)
//   111 CCC LL, LLLLLLLL   long header: command C (0-7), count L + 1 (1-1024), high bits first
//   ff                     end marker (the long header of command 7 with count 769-1024)
// After the header come the command's argument bytes, then the next header.
//
//          LZ1            LZ2            LZ3                 LZ5                  HAL
//   0      literal        literal        literal             literal              literal
//   1      byte fill      byte fill      byte fill           byte fill            byte fill
//   2      word fill      word fill      word fill           word fill            word fill, count in pairs
//   3      increasing     increasing     zero fill           increasing           increasing
//   4      repeat LE      repeat BE      repeat, offset      repeat LE            repeat BE
//   5      (repeat LE)    (repeat BE)    bit-reversed, off.  inverted LE          bit-reversed BE
//   6      (repeat LE)    (repeat BE)    backward, offset    repeat, distance     backward BE
//   long 7 (repeat LE)    (repeat BE)    (repeat, offset)    inverted, distance   (repeat BE)
// LE/BE: a 2-byte address from the output's start, low or high byte first. distance: one byte
// d, the source d bytes back (1-255). offset (LZ3): one byte 80-ff, the source (byte & 7f) + 1
// back, or two bytes 0000-7fff, a big-endian address. In parentheses: undocumented commands,
// read as the game routines read them, never written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cartpack {

constexpr std::uint8_t lz_end_marker = 0xff;
constexpr std::size_t lz_short_count = 32;   // the most a short header counts
constexpr std::size_t lz_longest_count = 1024;
// Command 7's long header reaches only fc-fe: with the top count bits 11 it would be ff.
constexpr std::size_t lz_longest_command_7 = 768;

// What a command appends for its count n.
enum class lz_action : std::uint8_t {
  literal,          // n bytes follow, appended as they are
  byte_fill,        // one byte b: b, n times
  word_fill,        // two bytes a, b: a, b, a, ... n bytes in all (an odd n ends with a)
  pair_fill,        // two bytes a, b: the pair n times, 2n bytes
  increasing_fill,  // one byte b: b, b + 1, ... n bytes, wrapping from ff to 00
  zero_fill,        // no argument: n zero bytes
  copy,             // an address, then n bytes taken from the output so far (lz_copy)
};

// Where a copy's source comes from in the stream.
enum class lz_address : std::uint8_t {
  big_endian,     // 2 bytes, high first: the source's place from the output's start
  little_endian,  // 2 bytes, low first
  distance,       // 1 byte d: the source is d bytes back (0: the byte about to be written)
  offset,         // 1 byte 80-ff: (byte & 7f) + 1 back; or 2 bytes 0000-7fff, big-endian, from the start
};

// What a copy does to each byte it reads.
enum class lz_transform : std::uint8_t {
  none,
  bit_reversed,  // bit 0 to bit 7, bit 1 to bit 6, ...
  inverted,      // every bit flipped (xor ff)
};

struct lz_command {
  lz_action action;
  lz_address address = lz_address::big_endian;  // copies only
  lz_transform transform = lz_transform::none;  // copies only
  bool backward = false;  // a copy reads its source downwards: out[S], out[S - 1], ...
  bool written = true;    // the encoder may write it (undocumented commands: never)
};

// Commands 0-6 have both headers; command 7 has only the long one.
struct lz_format {
  std::array<lz_command, 8> commands;
};

constexpr lz_command lz_repeat(lz_address address) { return {lz_action::copy, address}; }
constexpr lz_command lz_unwritten(lz_command command) {
  command.written = false;
  return command;
}

// LZ1 and LZ2 read commands 5, 6 and long 7 as repeats (any command with bit 2 set takes
// an address and copies), and differ only in the address's byte order.
inline constexpr lz_format lz2_format{{{
    {lz_action::literal},
    {lz_action::byte_fill},
    {lz_action::word_fill},
    {lz_action::increasing_fill},
    lz_repeat(lz_address::big_endian),
    lz_unwritten(lz_repeat(lz_address::big_endian)),
    lz_unwritten(lz_repeat(lz_address::big_endian)),
    lz_unwritten(lz_repeat(lz_address::big_endian)),
}}};

inline constexpr lz_format lz1_format{{{
    {lz_action::literal},
    {lz_action::byte_fill},
    {lz_action::word_fill},
    {lz_action::increasing_fill},
    lz_repeat(lz_address::little_endian),
    lz_unwritten(lz_repeat(lz_address::little_endian)),
    lz_unwritten(lz_repeat(lz_address::little_endian)),
    lz_unwritten(lz_repeat(lz_address::little_endian)),
}}};

// The game routine falls through to the repeat for long command 7.
inline constexpr lz_format lz3_format{{{
    {lz_action::literal},
    {lz_action::byte_fill},
    {lz_action::word_fill},
    {lz_action::zero_fill},
    lz_repeat(lz_address::offset),
    {lz_action::copy, lz_address::offset, lz_transform::bit_reversed},
    {lz_action::copy, lz_address::offset, lz_transform::none, true},
    lz_unwritten(lz_repeat(lz_address::offset)),
}}};

inline constexpr lz_format lz5_format{{{
    {lz_action::literal},
    {lz_action::byte_fill},
    {lz_action::word_fill},
    {lz_action::increasing_fill},
    lz_repeat(lz_address::little_endian),
    {lz_action::copy, lz_address::little_endian, lz_transform::inverted},
    lz_repeat(lz_address::distance),
    {lz_action::copy, lz_address::distance, lz_transform::inverted},
}}};

// Long command 7 acts as command 4.
inline constexpr lz_format hal_format{{{
    {lz_action::literal},
    {lz_action::byte_fill},
    {lz_action::pair_fill},
    {lz_action::increasing_fill},
    lz_repeat(lz_address::big_endian),
    {lz_action::copy, lz_address::big_endian, lz_transform::bit_reversed},
    {lz_action::copy, lz_address::big_endian, lz_transform::none, true},
    lz_unwritten(lz_repeat(lz_address::big_endian)),
}}};

// The byte with its bit order reversed.
constexpr std::uint8_t lz_reverse_bits(std::uint8_t byte) {
  std::uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if ((byte >> bit) & 1u) reversed = static_cast<std::uint8_t>(reversed | 0x80u >> bit);
  }
  return reversed;
}

inline constexpr std::array<std::uint8_t, 256> lz_reversed_bits = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t byte = 0; byte < 256; ++byte) table[byte] = lz_reverse_bits(static_cast<std::uint8_t>(byte));
  return table;
}();

constexpr std::uint8_t lz_apply(lz_transform transform, std::uint8_t byte) {
  switch (transform) {
    case lz_transform::none: return byte;
    case lz_transform::bit_reversed: return lz_reversed_bits[byte];
    case lz_transform::inverted: return static_cast<std::uint8_t>(~byte);
  }
  return byte;
}

// The header's size for a count: short where the command has one and the count fits.
constexpr std::size_t lz_header_size(std::size_t command, std::size_t count) {
  return command != 7 && count <= lz_short_count ? 1 : 2;
}

// The address bytes a copy of this form writes; for offset, the relative form.
constexpr std::size_t lz_address_size(lz_address address) {
  return address == lz_address::distance || address == lz_address::offset ? 1 : 2;
}

}  // namespace cartpack
