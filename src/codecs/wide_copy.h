// Copies for the decoders' fast loops: whole 16-byte blocks, the last one running past the
// bytes asked for. A caller uses them only where the spans hold at least wide_slack bytes
// more than the copy needs (the decoders check that once for a stretch of tokens), and the
// bytes written past the copy's end are rewritten by the tokens after it or lie past the
// decoded length: nothing reads them as output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cartpack {

inline constexpr std::size_t wide_block = 16;
// The most a wide copy writes, or reads from its source, past the count it is given.
inline constexpr std::size_t wide_slack = 2 * wide_block;

// One block, read whole before it is written, so the two may overlap; a fixed size, so the
// compiler makes it one load and one store.
inline void copy_block(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t block[wide_block];
  std::memcpy(block, from, wide_block);
  std::memcpy(to, block, wide_block);
}

// count bytes (1 or more) from from to to, which do not overlap by less than a block
// (to >= from + wide_block, or other buffers).
inline void wide_copy(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  std::size_t k = 0;
  do {
    copy_block(to + k, from + k);
    k += wide_block;
  } while (k < count);
}

// As wide_copy, for short copies: two blocks whatever the count (most tokens are shorter),
// the rest as wide_copy. The spans need wide_slack bytes past the count as ever, and here
// the two may not overlap by less than two blocks (to >= from + wide_slack, or other buffers).
inline void short_copy(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  copy_block(to, from);
  copy_block(to + wide_block, from + wide_block);
  if (count > wide_slack) wide_copy(to + wide_slack, from + wide_slack, count - wide_slack);
}

// count bytes (1 or more) of value at to.
inline void wide_fill(std::uint8_t* to, std::uint8_t value, std::size_t count) {
  std::uint8_t block[wide_block];
  std::memset(block, value, wide_block);
  std::size_t k = 0;
  do {
    copy_block(to + k, block);
    k += wide_block;
  } while (k < count);
}

// count bytes at out[o ..), each the byte distance before it (distance 1 or more): what a
// byte-by-byte copy from out[o - distance] writes, repeating the last distance bytes when
// distance < count. Below a block, the bytes from o - distance on repeat with that period:
// each block copied from there doubles how many are right, until a block's worth are, and
// every block from then on repeats the block that many bytes back. The blocks read bytes
// at o and past it that are not written yet; what they carry lands only past the right
// bytes, where the next block or token writes.
inline void repeat_copy(std::uint8_t* out, std::size_t o, std::size_t distance, std::size_t count) {
  if (distance >= wide_block) {
    wide_copy(out + o, out + o - distance, count);
    return;
  }
  if (distance == 1) {  // a run of the last byte: no block waits on the one before it
    wide_fill(out + o, out[o - 1], count);
    return;
  }
  std::size_t done = 0;         // bytes right at o and after
  std::size_t right = distance;  // bytes right from o - distance on: done + distance, a whole number of periods
  while (right < wide_block) {
    copy_block(out + o + done, out + o - distance);
    done += right;
    right += right;
  }
  if (count > done) wide_copy(out + o + done, out + o - distance, count - done);
}

}  // namespace cartpack
