// The Game Boy header's checks and checksums; see gb_header.h.
#include "finish/gb_header.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace cartpack {
namespace {

// Covers 25 bytes and checks no size itself, so callers must first know that image reaches 0150.
// If all 25 are zero the result is e7, which is 0 - 25 in 8 bits.
std::uint8_t header_checksum(std::span<const std::uint8_t> image) {
  std::uint8_t sum = 0;
  for (std::size_t at = gb_checked_start; at < gb_header_checksum_field; ++at) {
    sum = static_cast<std::uint8_t>(sum - image[at] - 1);
  }
  return sum;
}

}  // namespace

bool gb_logo_present(std::span<const std::uint8_t> image) {
  // The size test has to come first, since subspan past the end is undefined.
  return image.size() >= gb_header_end &&
         std::ranges::equal(image.subspan(gb_logo_field, gb_boot_logo.size()), gb_boot_logo);
}

bool gb_header_holds(std::span<const std::uint8_t> image) {
  // The logo test also proves the length, so the reads after it stay in range.
  return gb_logo_present(image) && image[gb_header_checksum_field] == header_checksum(image);
}

gb_checksums compute_gb_checksums(std::span<const std::uint8_t> image) {
  assert(image.size() >= gb_header_end);
  const std::uint8_t header = header_checksum(image);
  // Wraps freely: only the low 16 bits are kept.
  std::uint64_t sum = std::accumulate(image.begin(), image.end(), std::uint64_t{0});
  // All three bytes were added above, so this cannot go below zero, and the result does not depend
  // on what they held.
  sum -= std::uint64_t{image[gb_header_checksum_field]} + image[gb_global_checksum_field] +
         image[gb_global_checksum_field + 1];
  // With 014d holding 10 and e7 computed, the sum ends d7 higher than with the stored byte.
  sum += header;
  return {header, static_cast<std::uint16_t>(sum)};
}

gb_checksums read_gb_checksums(std::span<const std::uint8_t> image) {
  return {image[gb_header_checksum_field],
          static_cast<std::uint16_t>(image[gb_global_checksum_field] << 8 | image[gb_global_checksum_field + 1])};
}

void write_gb_checksums(std::span<std::uint8_t> image, gb_checksums checksums) {
  // The global sum already counts this byte, so both must come from the same compute_gb_checksums
  // result.
  image[gb_header_checksum_field] = checksums.header;
  image[gb_global_checksum_field] = static_cast<std::uint8_t>(checksums.global >> 8);
  image[gb_global_checksum_field + 1] = static_cast<std::uint8_t>(checksums.global);
}

}  // namespace cartpack
