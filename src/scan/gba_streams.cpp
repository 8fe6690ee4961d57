// The GBA stream scan; see gba_streams.h.
#include "scan/gba_streams.h"

#include <algorithm>
#include <bit>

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
  for (std::size_t p = 0; p <= last; ++p) {
    const std::uint32_t value = read_le32(bytes + p);
    if (points_in(value, image.size())) set_bit(work.pointed, value & 0x1ffffff);
  }
  // Each marked offset decodes once.
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t bits = work.pointed[w]; bits != 0; bits &= bits - 1) {
      const auto offset = static_cast<std::uint32_t>((w * 64 + static_cast<std::size_t>(std::countr_zero(bits))) * 4);
      if (stream_decodes(image, offset, type, decode, work)) set_bit(work.found, offset);
    }
  }
  // The pointers to what was found, in position order, then by target.
  std::size_t count = 0;
  for (std::size_t p = 0; p <= last; ++p) {
    const std::uint32_t value = read_le32(bytes + p);
    if (!points_in(value, image.size()) || !test_bit(work.found, value & 0x1ffffff)) continue;
    if (count == gba_scan_pointer_limit) return {false, count};
    work.pointers[count++] = {value & 0x1ffffff, static_cast<std::uint32_t>(p)};
  }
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
