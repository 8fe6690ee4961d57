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

// One block; a fixed size, so the compiler makes it one load and one store.
inline void copy_block(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, wide_block); }

// count bytes (1 or more) from from to to, which do not overlap by less than a block
// (to >= from + wide_block, or other buffers).
inline void wide_copy(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  std::size_t k = 0;
  do {
    copy_block(to + k, from + k);
    k += wide_block;
  } while (k < count);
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
// distance < count. Below a block, the first bytes go one by one until a whole number of
// periods fills a block; from there every block repeats the block that many bytes back.
inline void repeat_copy(std::uint8_t* out, std::size_t o, std::size_t distance, std::size_t count) {
  if (distance >= wide_block) {
    wide_copy(out + o, out + o - distance, count);
    return;
  }
  const std::size_t period = distance * ((wide_block + distance - 1) / distance);  // 16 .. 30
  const std::size_t head = count < period ? count : period;
  for (std::size_t k = 0; k < head; ++k) out[o + k] = out[o + k - distance];
  if (count > head) wide_copy(out + o + head, out + o + head - period, count - head);
}

}  // namespace cartpack
