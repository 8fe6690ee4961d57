// The ROM image as every job sees it: the file itself, or a working copy in memory.
//   in place       blocks go into the file, one positioned write each, put back on failure
//   working copy   the whole image read once (runs that make a patch or write nothing);
//                  blocks go into the copy, later commands read it, the file is never written
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cartpack {

// The largest image a working copy takes, and the room after it for blocks past its end.
constexpr std::size_t working_image_limit = 16777216;
constexpr std::size_t working_copy_size = working_image_limit + 65536;

extern bool use_working_copy;
extern std::array<std::uint8_t, working_copy_size> working_copy;
extern std::size_t working_length;
// The image as it was when the run started, for the patch made at its end.
extern std::array<std::uint8_t, working_image_limit> original_image;
extern std::size_t original_length;

enum class load_status { loaded, too_large, read_failed };

// Reads the whole of rom_file into the working copy and the original, and sends every
// later read and write of the image there. read_failed leaves errno set.
load_status load_working_copy();

// Reads from offset until bytes is full or the image ends: the count read, or -1 with
// errno set.
std::ptrdiff_t read_image(std::uint64_t offset, std::span<std::uint8_t> bytes);
bool image_size(std::uint64_t& size);

enum class block_status {
  written,
  unchanged,     // the write failed; the image's old bytes and size were put back
  partly,        // the write failed and so did putting the old bytes back
  no_room,       // a working copy cannot hold a block ending there
  read_failed,   // the bytes the block replaces could not be read first: nothing written
};

// Puts stream into the image at offset. In place it is one positioned write from the
// stream buffer; if that fails or falls short, the bytes it replaced (read first) and the
// image's old size are put back. error is the reason for any status but written and no_room.
block_status write_image(std::uint64_t offset, std::span<const std::uint8_t> stream, int& error);

}  // namespace cartpack
