// The nametable call search over a span of image bytes.
#include "scan/nametable_calls.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cartpack {
namespace {

constexpr std::uint8_t pea_opcode = 0xf4;
constexpr std::uint8_t jsl_opcode = 0x22;
constexpr std::size_t jsl_at = 9;  // the JSL's place in the pattern
// The JSL's long address $C0:0D49, low byte first, as it follows the opcode.
constexpr std::uint8_t target_low = 0x49;
constexpr std::uint8_t target_high = 0x0d;
constexpr std::uint8_t target_bank = 0xc0;
constexpr std::uint8_t first_bank = 0xc0;  // HiROM: bank $C0 is file offset 0
// The three PEAs open the pattern, three bytes each.
constexpr std::size_t pea_at[] = {0, 3, 6};

bool is_call_at(const std::uint8_t* bytes) {
  return bytes[jsl_at + 1] == target_low && bytes[jsl_at + 2] == target_high && bytes[jsl_at + 3] == target_bank &&
         bytes[pea_at[0]] == pea_opcode && bytes[pea_at[1]] == pea_opcode && bytes[pea_at[2]] == pea_opcode;
}

}  // namespace

std::size_t find_nametable_call(std::span<const std::uint8_t> image, std::size_t from) {
  if (image.size() < call_pattern_length) return image.size();
  const std::size_t last = image.size() - call_pattern_length;  // the last position a whole call fits
  const std::uint8_t* const bytes = image.data();
  std::size_t p = from;
#if defined(__SSE2__)
  // 64 positions at a time: three bytes of the fixed tail (the JSL opcode, the target's
  // low byte and its bank) compared 16 positions to a vector, so the pass runs at memory
  // speed whatever the image holds (memchr for the opcode alone crawls through data dense
  // with 22s). Only positions where all three stand are tested in full, one by one, so
  // no call is stepped over.
  constexpr std::size_t chunk = 64;
  const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  const __m128i opcode = _mm_set1_epi8(static_cast<char>(jsl_opcode));
  const __m128i low = _mm_set1_epi8(static_cast<char>(target_low));
  const __m128i bank = _mm_set1_epi8(static_cast<char>(target_bank));
  const auto tail_mask = [&](const std::uint8_t* tail) {
    const __m128i jsl = _mm_and_si128(_mm_cmpeq_epi8(load(tail), opcode), _mm_cmpeq_epi8(load(tail + 1), low));
    const __m128i hits = _mm_and_si128(jsl, _mm_cmpeq_epi8(load(tail + 3), bank));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits)));
  };
  // The last vector reads up to tail + 48 + 3 + 15, the last byte of a call at p + 63:
  // inside the image while p + chunk - 1 <= last.
  while (p <= last && last - p + 1 >= chunk) {
    const std::uint8_t* const tail = bytes + p + jsl_at;
    std::uint64_t any = tail_mask(tail) | tail_mask(tail + 16) << 16 | tail_mask(tail + 32) << 32 |
                        tail_mask(tail + 48) << 48;
    for (; any != 0; any &= any - 1) {
      const std::size_t at = p + static_cast<std::size_t>(std::countr_zero(any));
      if (is_call_at(bytes + at)) return at;
    }
    p += chunk;
  }
#else
  // The fixed tail 22 49 0d c0 (JSL $C00D49) is looked for 64 positions at a time: the
  // compiler turns that test into a few vector compares per chunk. Only the positions of
  // a chunk where the tail stands are tested in full, one by one, so no call is stepped over.
  constexpr std::size_t chunk = 64;
  while (p <= last && last - p + 1 >= chunk) {
    const std::uint8_t* const tail = bytes + p + jsl_at;
    std::uint8_t has_tail[chunk];
    std::uint8_t any = 0;
    for (std::size_t j = 0; j < chunk; ++j) {
      has_tail[j] = static_cast<std::uint8_t>((tail[j] == jsl_opcode) & (tail[j + 1] == target_low) &
                                              (tail[j + 2] == target_high) & (tail[j + 3] == target_bank));
      any |= has_tail[j];
    }
    for (std::size_t j = 0; any != 0 && j < chunk; ++j) {
      const void* const hit = std::memchr(has_tail + j, 1, chunk - j);
      if (hit == nullptr) break;
      j = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - has_tail);
      if (is_call_at(bytes + p + j)) return p + j;
    }
    p += chunk;
  }
#endif
  for (; p <= last; ++p) {
    if (bytes[p + jsl_at] == jsl_opcode && is_call_at(bytes + p)) return p;
  }
  return image.size();
}

pushed_address call_block_address(std::span<const std::uint8_t> image, std::size_t position) {
  // The first PEA's low byte is the bank, the second PEA's operand the address.
  return {image[position + pea_at[0] + 1],
          static_cast<std::uint16_t>(image[position + pea_at[1] + 1] | image[position + pea_at[1] + 2] << 8)};
}

std::uint32_t call_block_offset(std::span<const std::uint8_t> image, std::size_t position) {
  const pushed_address pushed = call_block_address(image, position);
  // Unsigned arithmetic wraps as 32-bit two's complement: bank $BF is ffff0000 and up.
  return (std::uint32_t{pushed.bank} - first_bank) * 0x10000u + pushed.address;
}

}  // namespace cartpack
