// The ROM image as every job sees it: the file itself, or a working copy in memory.
//   in place       blocks go into the file, one positioned write each, put back on failure
//   working copy   runs that make a patch or write nothing: the file is never written;
//                  blocks go into the copy and later commands read it, so every command
//                  sees the image as the real run would have left it
// A working copy holds the image's first working_copy_size bytes in a buffer (read from
// the file once) and keeps every block written past them, in the order written, in a
// bounded list. A dry run of an image too large for the buffer reads the file itself and
// keeps every block in that list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/codec.h"
#include "driver/file_io.h"
#include "scan/nametable_calls.h"

namespace cartpack {

struct run_state;

// The largest image a patch is made from, and the room after it for blocks past its end.
constexpr std::size_t working_image_limit = image_limit;
constexpr std::size_t working_copy_size = working_image_limit + buffer_size;
// What the list of blocks past the buffer holds at most: a run that writes more is past
// what a working copy can model, and stops there.
constexpr std::size_t far_block_limit = 4096;
constexpr std::size_t far_bytes_limit = 16777216;

// A block written at or past the working copy's buffer, in the order written: a later one
// covers the earlier ones where they meet. Its bytes lie in the run's far_bytes buffer.
struct far_block {
  std::uint64_t offset;
  std::size_t length;
  std::size_t start;  // where its bytes lie in far_bytes
};

// The image as the run knows it; its bytes, when it is a working copy, lie in the run's
// buffers (working_copy, original_image, far_blocks, far_bytes).
struct image_state {
  int rom_file = -1;               // descriptor, open for the whole run (for writing unless the run leaves it alone)
  const char* rom_path = "";       // its name, for error lines
  file_identity rom_identity{};    // outputs that lead to it are refused
  bool image_changed = false;      // a block was written: the image is synced at the end
  // The image's size before the script ran: a copier header is told from it.
  std::uint64_t starting_size = 0;
  bool starting_size_known = false;

  bool use_working_copy = false;
  std::size_t original_length = 0;   // the bytes of original_image that are the image as the run began
  // How many bytes of the buffer stand for the image: working_copy_size, or 0 when the
  // image is read from the file and every block goes into the list.
  std::uint64_t buffer_end = 0;
  std::uint64_t file_length = 0;     // the file's length when a working copy reads it
  std::uint64_t working_length = 0;  // the image's length as the run leaves it
  std::size_t far_block_count = 0;
  std::size_t far_bytes_used = 0;
};

enum class load_status { loaded, too_large, read_failed };

// Sends every later read and write of the image to a working copy. With whole_in_memory
// (a patch is to be made) the image must fit working_image_limit, and is read into the
// buffer and the original; otherwise a larger image is read from the file as it goes.
// read_failed leaves errno set.
load_status load_working_copy(run_state& run, bool whole_in_memory);

// The image as the run has made it so far, as one span: false when the working copy
// cannot give it as one (blocks were written past its buffer, or the image is read from
// the file), or when the run writes in place.
bool working_image(const run_state& run, std::span<const std::uint8_t>& image);

// The image as the run began, for the patch made at its end: empty unless
// load_working_copy read it whole.
std::span<const std::uint8_t> original_image(const run_state& run);

// Reads from offset until bytes is full or the image ends: the count read, or -1 with
// errno set.
std::ptrdiff_t read_image(run_state& run, std::uint64_t offset, std::span<std::uint8_t> bytes);
bool image_size(const run_state& run, std::uint64_t& size);

// The image's first bytes, at most most of them, as one span for a pass that only reads
// them (the scans, the header's detection), the same bytes read_image gives: the working
// copy's own buffer where it holds them, else the file's pages mapped where the system
// maps files (whole: every page at once, for a pass over them all), else read into buffer
// (with an empty buffer, nothing is read: held() is false, and the caller reads).
// Made when the pass begins and dropped when it ends, so it shows the image as the run
// has made it by then; nothing may write the image while it stands.
class image_bytes {
 public:
  image_bytes(run_state& run, std::uint64_t most, std::span<std::uint8_t> buffer, bool whole);
  ~image_bytes();
  image_bytes(const image_bytes&) = delete;
  image_bytes& operator=(const image_bytes&) = delete;

  bool read() const { return error_ == 0; }  // false: they could not be read, error() says why
  int error() const { return error_; }
  bool held() const { return error_ == 0 && held_; }  // bytes() is the image's first bytes
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  // True when the file was cut shorter while mapped: the bytes past the cut read as zeros,
  // and are no longer the image's.
  bool cut() const { return mapping_cut(mapping_); }

 private:
  std::span<const std::uint8_t> bytes_;
  file_mapping mapping_;
  int error_ = 0;
  bool held_ = true;
};

enum class block_status {
  written,
  unchanged,     // the write failed; the image's old bytes and size were put back
  partly,        // the write failed and so did putting the old bytes back
  no_room,       // a working copy cannot keep another block past its buffer: nothing written
  read_failed,   // the bytes the block replaces could not be read first: nothing written
};

// Puts stream into the image at offset. In place it is one positioned write from the
// stream buffer; if that fails or falls short, the bytes it replaced (read first) and the
// image's old size are put back. error is the reason for any status but written and no_room.
block_status write_image(run_state& run, std::uint64_t offset, std::span<const std::uint8_t> stream, int& error);

}  // namespace cartpack
