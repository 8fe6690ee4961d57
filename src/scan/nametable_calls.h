// The nametable call search: finds every 65816 call of the nametable decompressor at
// $C0:0D49 whose first two pushes name the compressed block, in a span of image bytes,
// and the block's file offset. Pure: no files, no printing, no globals.
//   F4 bb xx   PEA: bank of the block (low byte)
//   F4 lo hi   PEA: address of the block within its bank
//   F4 xx xx   PEA: not used here
//   22 49 0D C0  JSL $C00D49
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cartpack {

// The most of an image the tool takes in whole, 32 MiB, the largest GBA cartridge (and
// twice what a SNES's 24-bit addresses reach): the scan searches the first image_limit
// bytes of an image, the driver reads no more than that for a checksum or a patch, and
// no encode grows an image past it.
constexpr std::size_t image_limit = 33554432;

constexpr std::size_t call_pattern_length = 13;

// The position of the first call at or after from whose 13 bytes all lie within image,
// or image.size() when there is none. Every position is a candidate: calls that follow
// each other directly are found one by one.
std::size_t find_nametable_call(std::span<const std::uint8_t> image, std::size_t from);

// The bank and address the call at position pushes for its block, as the code names them,
// for a caller that turns them into a file offset by the image's memory map.
struct pushed_address {
  std::uint8_t bank;
  std::uint16_t address;
};
pushed_address call_block_address(std::span<const std::uint8_t> image, std::size_t position);

// The file offset of the block the call at position names: bank $C0 is offset 0, each
// further bank the next 64 KiB, in 32-bit two's complement (banks below $C0 wrap).
std::uint32_t call_block_offset(std::span<const std::uint8_t> image, std::size_t position);

}  // namespace cartpack
