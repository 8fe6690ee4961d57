// The nametable call scan: finds every 65816 call of the nametable decompressor at
// $C0:0D49 whose first two pushes name the compressed block, and prints one ready-made
// decode_nametable script line per call.
//   F4 bb xx   PEA: bank of the block (low byte)
//   F4 lo hi   PEA: address of the block within its bank
//   F4 xx xx   PEA: not used here
//   22 49 0D C0  JSL $C00D49
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cartpack {

constexpr std::size_t call_pattern_length = 13;

// The position of the first call at or after from whose 13 bytes all lie within image,
// or image.size() when there is none. Every position is a candidate: calls that follow
// each other directly are found one by one.
std::size_t find_nametable_call(std::span<const std::uint8_t> image, std::size_t from);

// The file offset of the block the call at position names: bank $C0 is offset 0, each
// further bank the next 64 KiB, in 32-bit two's complement (banks below $C0 wrap).
std::uint32_t call_block_offset(std::span<const std::uint8_t> image, std::size_t position);

// The script command scan_sprite: reads the first 16 MiB of rom_file into scan_buffer
// with one read and prints "decode_nametable %x nt_%x" per call, in the order of the
// calls, and nothing else on the report stream. An image one copier header (512 bytes)
// longer than a multiple of 32 KiB gets one warning line on the error stream first. A
// failed read is an error line and the problem flag; nothing is printed then.
void scan_sprite();

}  // namespace cartpack
