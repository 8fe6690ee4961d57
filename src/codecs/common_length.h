// How far two places of the plain bytes agree, and the eight-byte load the searches key
// on. Shared by every encoder that measures matches; inline, as it sits in their inner loops.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cartpack {

// The eight bytes from bytes on, the first in the lowest bits, whatever the machine's order.
inline std::uint64_t low_first_eight(const std::uint8_t* bytes) {
  std::uint64_t eight;
  std::memcpy(&eight, bytes, 8);
  if constexpr (std::endian::native != std::endian::little) {
    eight = 0;
    for (std::size_t k = 0; k < 8; ++k) eight |= std::uint64_t{bytes[k]} << (8 * k);
  }
  return eight;
}

// The first x in from .. limit at which a[x] and b[x] differ, or limit when they agree
// all the way. Reads a[0 .. limit) and b[0 .. limit) only; the bytes below from are
// taken to agree already (the caller compared them), since the last step may reread them.
inline std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t from, std::size_t limit) {
  std::size_t x = from;
#if defined(__SSE2__)
  // Long agreements (runs, repeats) go 32 bytes a step until a difference shows.
  while (limit - x >= 32) {
    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const __m128i low = _mm_cmpeq_epi8(load(a + x), load(b + x));
    const __m128i high = _mm_cmpeq_epi8(load(a + x + 16), load(b + x + 16));
    const auto equal = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                       static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
    if (equal != 0xffffffffu) return x + static_cast<std::size_t>(std::countr_zero(~equal));
    x += 32;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
#if !defined(__SSE2__)
    while (limit - x >= 32) {
      std::uint64_t left[4];
      std::uint64_t right[4];
      std::memcpy(left, a + x, 32);
      std::memcpy(right, b + x, 32);
      if (((left[0] ^ right[0]) | (left[1] ^ right[1]) | (left[2] ^ right[2]) | (left[3] ^ right[3])) != 0) break;
      x += 32;
    }
#endif
    while (limit - x >= 8) {
      const std::uint64_t differ = low_first_eight(a + x) ^ low_first_eight(b + x);
      if (differ != 0) return x + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
      x += 8;
    }
    if (x < limit && limit >= 8) {
      // The last bytes as one word, reaching back over bytes that agree already.
      const std::uint64_t differ = low_first_eight(a + limit - 8) ^ low_first_eight(b + limit - 8);
      if (differ == 0) return limit;
      return limit - 8 + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    }
  }
  while (x < limit && a[x] == b[x]) ++x;
  return x;
}

}  // namespace cartpack
