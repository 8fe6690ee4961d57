// The GBA stream scan on arbitrary images: every listed pointer lies in the image and
// names its stream's offset as a ROM address, the list runs by stream then by position,
// every listed stream decodes to 32 to 65,536 bytes; on images of up to 4 KiB, the same
// finds as trying every aligned offset and every position.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "cartpack/gba.h"
#include "scan/gba_streams.h"

namespace {

using namespace cartpack;

// Reads four bytes lowest first, so 00 01 00 08 gives 0x08000100. There is no bounds check: the
// caller must make sure p + 4 does not pass the end of the image.
std::uint32_t value_at(std::span<const std::uint8_t> image, std::size_t p) {
  return std::uint32_t{image[p]} | std::uint32_t{image[p + 1]} << 8 | std::uint32_t{image[p + 2]} << 16 |
         std::uint32_t{image[p + 3]} << 24;
}

bool listed_stream(std::span<const std::uint8_t> image, std::size_t t, std::uint8_t type, decoder_fn* decode,
                   std::span<std::uint8_t> plain) {
  // The length test comes first, since the type byte and the three size bytes after it are read
  // without further checks.
  if (t + 4 > image.size() || image[t] != type) return false;
  const std::size_t size = std::size_t{image[t + 1]} | std::size_t{image[t + 2]} << 8 | std::size_t{image[t + 3]} << 16;
  if (size < gba_scan_smallest_size || size > buffer_size) return false;
  const std::span<const std::uint8_t> rest = image.subspan(t);
  // The decoder gets at most max_stream_size bytes from t, so a stream has to end within that
  // window even where the image goes on.
  return decode(rest.first(std::min(rest.size(), max_stream_size)), plain).status == codec_status::ok;
}

void check(std::span<const std::uint8_t> image, std::uint8_t type, decoder_fn* decode) {
  // Built once and reused by later calls for both types, so entries past pointer_count may be left
  // over from an earlier scan.
  static const auto work = std::make_unique<gba_scan_workspace>();
  static std::vector<std::uint8_t> plain(buffer_size);
  const gba_scan_result result = scan_gba_streams(image, type, decode, *work);
  if (!result.complete) std::abort();
  std::vector<gba_pointer> listed(work->pointers.begin(),
                                  work->pointers.begin() + static_cast<std::ptrdiff_t>(result.pointer_count));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const gba_pointer pointer = listed[i];
    // This has to come before value_at, which reads four bytes at the position.
    if (pointer.position + 4 > image.size() || pointer.target % 4 != 0) std::abort();
    if (gba_rom_offset(value_at(image, pointer.position)) != pointer.target) std::abort();
    // Pairs must rise strictly: (8, 20) then (8, 24) passes, while (8, 20) twice aborts, so
    // duplicates are caught too.
    if (i > 0 && (listed[i - 1].target > pointer.target ||
                  (listed[i - 1].target == pointer.target && listed[i - 1].position >= pointer.position))) {
      std::abort();
    }
    if (!listed_stream(image, pointer.target, type, decode, plain)) std::abort();
  }
  // The search below is quadratic: 4096 bytes already mean up to 1024 offsets times 4093
  // positions.
  if (image.size() > 4096) return;
  std::vector<gba_pointer> expected;
  for (std::size_t t = 0; t < image.size(); t += 4) {
    if (!listed_stream(image, t, type, decode, plain)) continue;
    // Positions advance by one byte, so unaligned pointers count. With t outside and p inside,
    // expected comes out in the scan's own order and needs no sorting.
    for (std::size_t p = 0; p + 4 <= image.size(); ++p) {
      if (gba_rom_offset(value_at(image, p)) == t) {
        expected.push_back({static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(p)});
      }
    }
  }
  // Equal sizes keep expected[i] in range below.
  if (expected.size() != listed.size()) std::abort();
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (expected[i].target != listed[i].target || expected[i].position != listed[i].position) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, std::min<std::size_t>(size, 1 << 20));
  check(image, gba_lz77_type, decode_gba_lz77);
  check(image, gba_rl_type, decode_gba_rl);
  return 0;
}
