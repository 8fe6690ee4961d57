// The checksum sum over the mirrored image, computed without building the mirror.
//
// A size that is not whole 32 KiB banks is no cartridge's: a script grew the image by a
// block past its end. Emulators then add up the bytes as they are, each once, and so
// does this sum. Every other size is mirrored.
//
// A cartridge whose ROM is not a power of two in size holds a largest power-of-two part
// and a rest; the address decoding repeats the rest until it fills the same size again,
// so the sum runs over twice the largest part. A rest that is itself no power of two is
// first mirrored the same way, down to its own parts:
//   3 MiB   = 2 + 1:       the last MiB counts twice
//   1.5 MiB = 1 + 0.5:     the last 512 KiB counts twice
//   6 MiB   = 4 + 2:       the last 2 MiB count twice
//   5 MiB   = 4 + 1:       the last MiB counts four times
//   3.5 MiB = 2 + 1.5:     the rest mirrors to 2 MiB as 1 + 0.5 twice, counted once
// Each byte therefore counts a whole number of times, its weight: 1 in the largest part,
// multiplied by (part / mirrored size of the rest) at each step down.
#include "finish/checksum.h"

#include <bit>
#include <cassert>
#include <numeric>

namespace cartpack {
namespace {

std::uint64_t plain_sum(std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), std::uint64_t{0});
}

// Walks the parts; for each, calls visit(start, length, weight) until visit returns true.
// A size that is not mirrored is one part of weight 1.
template <typename Visit>
void for_each_part(std::size_t size, Visit visit) {
  if (!sum_is_mirrored(size)) {
    visit(std::size_t{0}, size, std::uint64_t{1});
    return;
  }
  std::uint64_t weight = 1;
  std::size_t start = 0;
  std::size_t length = size;
  while (length != 0) {
    const std::size_t whole = std::bit_floor(length);
    if (visit(start, whole, weight)) return;
    if (whole == length) return;
    const std::size_t rest = length - whole;
    weight *= whole / std::bit_ceil(rest);
    start += whole;
    length = rest;
  }
}

std::uint64_t weight_at(std::size_t size, std::size_t index) {
  std::uint64_t found = 0;
  for_each_part(size, [&](std::size_t start, std::size_t length, std::uint64_t weight) {
    if (index - start >= length) return false;
    found = weight;
    return true;
  });
  return found;
}

std::uint16_t read_field(std::span<const std::uint8_t> image, std::size_t at) {
  return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

}  // namespace

bool sum_is_mirrored(std::size_t rom_size) { return rom_size % bank_size == 0; }

std::uint16_t compute_checksum(std::span<const std::uint8_t> image, const cartridge_header& header) {
  assert(header.status == header_status::found);
  const auto rom = image.subspan(header.copier_size);
  std::uint64_t sum = 0;  // wraps freely: only the low 16 bits are kept
  for_each_part(rom.size(), [&](std::size_t start, std::size_t length, std::uint64_t weight) {
    sum += weight * plain_sum(rom.subspan(start, length));
    return false;
  });
  // The two fields count as 00 00 (checksum) and ff ff (complement), wherever the
  // mirror repeats them: take out what they hold, put in what they count as.
  const std::size_t fields = header.offset - header.copier_size;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t at = fields + complement_field + k;
    const std::uint64_t counted_as = k < 2 ? 0xff : 0x00;
    sum += weight_at(rom.size(), at) * (counted_as - rom[at]);
  }
  return static_cast<std::uint16_t>(sum);
}

std::uint16_t read_checksum(std::span<const std::uint8_t> image, const cartridge_header& header) {
  return read_field(image, header.offset + checksum_field);
}

void write_checksum(std::span<std::uint8_t> image, const cartridge_header& header, std::uint16_t checksum) {
  const auto complement = static_cast<std::uint16_t>(checksum ^ 0xffffu);
  image[header.offset + complement_field] = static_cast<std::uint8_t>(complement);
  image[header.offset + complement_field + 1] = static_cast<std::uint8_t>(complement >> 8);
  image[header.offset + checksum_field] = static_cast<std::uint8_t>(checksum);
  image[header.offset + checksum_field + 1] = static_cast<std::uint8_t>(checksum >> 8);
}

}  // namespace cartpack
