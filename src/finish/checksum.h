// The internal header's checksum: the 16-bit sum of the image as the cartridge's
// address decoding mirrors it (as emulators take it), and its complement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "finish/header.h"

namespace cartpack {

// Emulators mirror an image to a power of two only when its size after the copier header
// is a whole number of these banks; any other size is summed as it is, each byte once.
constexpr std::size_t bank_size = 0x8000;
bool sum_is_mirrored(std::size_t rom_size);

// The checksum the header at header should hold: the 16-bit sum of every byte of the
// image after its copier header, with the checksum field counted as 0000 and the
// complement field as ffff, over the image mirrored to a power of two when its size is
// whole banks (see checksum.cpp). header must be found by find_header on this image.
// Reads only image.
std::uint16_t compute_checksum(std::span<const std::uint8_t> image, const cartridge_header& header);

// The checksum field as the image holds it now.
std::uint16_t read_checksum(std::span<const std::uint8_t> image, const cartridge_header& header);

// Writes checksum and its complement (checksum xor ffff) into the header's two fields,
// low bytes first; writes nothing else.
void write_checksum(std::span<std::uint8_t> image, const cartridge_header& header, std::uint16_t checksum);

}  // namespace cartpack
