// The GBA stream scan; see gba_streams.h.
#include "scan/gba_streams.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cartpack/gba.h"

namespace cartpack {
namespace {

std::uint32_t read_le32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

bool test_bit(const std::array<std::uint64_t, gba_scan_workspace::bitmap_words>& bits, std::uint32_t offset) {
  const std::uint32_t slot = offset / 4;
  return (bits[slot / 64] >> (slot % 64) & 1) != 0;
}

void set_bit(std::array<std::uint64_t, gba_scan_workspace::bitmap_words>& bits, std::uint32_t offset) {
  const std::uint32_t slot = offset / 4;
  bits[slot / 64] |= std::uint64_t{1} << (slot % 64);
}

// Whether a value names an aligned offset inside an image of that size as a ROM address
// (gba_rom_offset's rule in one comparison, for the passes over every position).
bool points_in(std::uint32_t value, std::size_t image_size) {
  return value - gba_rom_address < gba_rom_mirror_end - gba_rom_address && (value & 3) == 0 &&
         (value & 0x1ffffff) < image_size;
}

// Calls visit(p, value) for every position p up to last whose four bytes name an aligned
// offset of the image, in position order, until visit returns false; false then.
template <typename Visit>
bool visit_pointers(const std::uint8_t* bytes, std::size_t last, std::size_t image_size, Visit visit) {
  std::size_t p = 0;
#if defined(__SSE2__)
  // 16 positions to a vector: a pointer's top byte is 08-0D (even in an image of 16 MiB
  // or less, which no odd one reaches into) and its low byte a multiple of 4; only the
  // positions that pass both are read whole. The vectors read bytes p to p + 18, inside
  // the image while p + 15 <= last.
  const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  const __m128i top_first = _mm_set1_epi8(static_cast<char>(gba_rom_address >> 24));
  const __m128i top_span = _mm_set1_epi8(static_cast<char>(((gba_rom_mirror_end - gba_rom_address) >> 24) - 1));
  const __m128i low_bits = _mm_set1_epi8(3);
  const __m128i top_odd = _mm_set1_epi8(static_cast<char>(image_size <= 0x1000000 ? 1 : 0));
  const __m128i zero = _mm_setzero_si128();
  for (; p <= last && last - p >= 15; p += 16) {
    const __m128i high = load(bytes + p + 3);
    const __m128i top = _mm_sub_epi8(high, top_first);
    const __m128i top_in = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(high, top_odd), zero),
                                         _mm_cmpeq_epi8(_mm_min_epu8(top, top_span), top));
    const __m128i aligned = _mm_cmpeq_epi8(_mm_and_si128(load(bytes + p), low_bits), zero);
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(top_in, aligned))); bits != 0;
         bits &= bits - 1) {
      const std::size_t at = p + static_cast<std::size_t>(std::countr_zero(bits));
      const std::uint32_t value = read_le32(bytes + at);
      if (points_in(value, image_size) && !visit(at, value)) return false;
    }
  }
#endif
  for (; p <= last; ++p) {
    const std::uint32_t value = read_le32(bytes + p);
    if (points_in(value, image_size) && !visit(p, value)) return false;
  }
  return true;
}

// Whether a stream of the format starts at offset and decodes without a fault to a
// declared size of 32 to 65,536 bytes.
bool stream_decodes(std::span<const std::uint8_t> image, std::uint32_t offset, std::uint8_t type,
                    decoder_fn* decode, gba_scan_workspace& work) {
  const std::span<const std::uint8_t> rest = image.subspan(offset);
  const std::optional<gba_header> header = read_gba_header(rest);
  if (!header || header->type != type) return false;
  if (header->declared_size < gba_scan_smallest_size || header->declared_size > buffer_size) return false;
  const decode_result decoded = decode(rest.first(std::min(rest.size(), max_stream_size)), work.plain);
  return decoded.status == codec_status::ok;
}

}  // namespace

gba_scan_result scan_gba_streams(std::span<const std::uint8_t> image, std::uint8_t type, decoder_fn* decode,
                                 gba_scan_workspace& work) {
  image = image.first(std::min(image.size(), image_limit));
  const std::size_t words = (image.size() / 4 + 63) / 64;
  std::fill_n(work.pointed.begin(), words, 0);
  std::fill_n(work.found.begin(), words, 0);
  if (image.size() < 4) return {true, 0};
  const std::size_t last = image.size() - 4;

  // Every value that names an aligned offset of the image marks it.
  const std::uint8_t* const bytes = image.data();
  visit_pointers(bytes, last, image.size(), [&work](std::size_t, std::uint32_t value) {
    set_bit(work.pointed, value & 0x1ffffff);
    return true;
  });
  // Each marked offset decodes once.
  bool any_found = false;
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t bits = work.pointed[w]; bits != 0; bits &= bits - 1) {
      const auto offset = static_cast<std::uint32_t>((w * 64 + static_cast<std::size_t>(std::countr_zero(bits))) * 4);
      if (!stream_decodes(image, offset, type, decode, work)) continue;
      set_bit(work.found, offset);
      any_found = true;
    }
  }
  if (!any_found) return {true, 0};
  // The pointers to what was found, in position order, then by target.
  std::size_t count = 0;
  const bool listed = visit_pointers(bytes, last, image.size(), [&work, &count](std::size_t p, std::uint32_t value) {
    if (!test_bit(work.found, value & 0x1ffffff)) return true;
    if (count == gba_scan_pointer_limit) return false;
    work.pointers[count++] = {value & 0x1ffffff, static_cast<std::uint32_t>(p)};
    return true;
  });
  if (!listed) return {false, count};
  std::sort(work.pointers.begin(), work.pointers.begin() + static_cast<std::ptrdiff_t>(count),
            [](const gba_pointer& a, const gba_pointer& b) {
              return a.target != b.target ? a.target < b.target : a.position < b.position;
            });
  return {true, count};
}

gba_found_stream describe_gba_stream(std::span<const std::uint8_t> image, std::uint32_t offset, decoder_fn* decode,
                                     gba_scan_workspace& work) {
  const std::span<const std::uint8_t> rest = image.subspan(offset);
  const decode_result decoded = decode(rest.first(std::min(rest.size(), max_stream_size)), work.plain);
  return {offset, decoded.decoded_length, decoded.stream_length};
}

}  // namespace cartpack
