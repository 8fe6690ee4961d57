// The image in place or as a working copy; see image.h.
#include "driver/image.h"

#include <algorithm>
#include <cerrno>

#include "driver/file_io.h"
#include "driver/run.h"

namespace cartpack {
namespace {

// Copies the part of a far block that lies in [offset, offset + bytes.size()).
void overlay(const run_state& run, const far_block& block, std::uint64_t offset, std::span<std::uint8_t> bytes) {
  // The two ranges are cut to their overlap in image offsets, then shifted once into far_bytes and
  // once into bytes. A block at offset 100 of length 16 with start 40, read from offset 108 for 16
  // bytes, gives from 108 and to 116, so 8 bytes go from far_bytes 48 to bytes 0.
  const std::uint64_t from = std::max(offset, block.offset);
  const std::uint64_t to = std::min(offset + bytes.size(), block.offset + block.length);
  if (from >= to) return;
  std::copy_n(run.buffers.far_bytes.begin() + static_cast<std::ptrdiff_t>(block.start + (from - block.offset)),
              static_cast<std::size_t>(to - from), bytes.begin() + static_cast<std::ptrdiff_t>(from - offset));
}

// Builds the answer in layers: zeros, then the buffer or the file, then the far blocks. Returns
// the bytes given, 0 at or past the image's end, or -1 when the file cannot be read.
std::ptrdiff_t read_working_copy(const run_state& run, std::uint64_t offset, std::span<std::uint8_t> bytes) {
  const image_state& image = run.image;
  if (offset >= image.working_length) return 0;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), image.working_length - offset));
  const std::span<std::uint8_t> wanted = bytes.first(count);
  // Ranges that neither the base nor a far block covers must read as zero, and the caller's buffer
  // may hold anything.
  std::ranges::fill(wanted, std::uint8_t{0});
  if (image.buffer_end > 0) {
    if (offset < image.buffer_end) {
      const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(count, image.buffer_end - offset));
      std::copy_n(run.buffers.working_copy.begin() + static_cast<std::ptrdiff_t>(offset), held, wanted.begin());
    }
  } else if (offset < image.file_length) {
    const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(count, image.file_length - offset));
    if (read_at(image.rom_file, offset, wanted.first(held)) < 0) return -1;
  }
  // Blocks are kept in the order they were written, so where two overlap the later one wins.
  // Reordering the list would bring old bytes back.
  for (std::size_t i = 0; i < image.far_block_count; ++i) overlay(run, run.buffers.far_blocks[i], offset, wanted);
  return static_cast<std::ptrdiff_t>(count);
}

block_status write_working_copy(run_state& run, std::uint64_t offset, std::span<const std::uint8_t> stream) {
  image_state& image = run.image;
  run_buffers& buffers = run.buffers;
  const std::uint64_t end = offset + stream.size();
  // The part at or past the buffer's end goes into the list; room for it is checked
  // before anything is written, so a block goes in whole or not at all.
  const std::uint64_t far_from = std::max(offset, image.buffer_end);
  // With buffer_end at 1000, a 10-byte block at 996 puts 4 bytes in the buffer and 6 in the list.
  // With buffer_end at 0 the whole block goes into the list.
  const std::size_t far_length = end > far_from ? static_cast<std::size_t>(end - far_from) : 0;
  if (far_length > 0 &&
      (image.far_block_count == far_block_limit || far_bytes_limit - image.far_bytes_used < far_length)) {
    return block_status::no_room;
  }
  // A gap the block leaves past the image's end reads as zero. The buffers outlive a run
  // (a test or a fuzz target runs many), so no byte past the image is taken to be zero.
  const std::uint64_t gap_end = std::min(offset, image.buffer_end);
  if (gap_end > image.working_length) {
    std::fill(buffers.working_copy.begin() + static_cast<std::ptrdiff_t>(image.working_length),
              buffers.working_copy.begin() + static_cast<std::ptrdiff_t>(gap_end), std::uint8_t{0});
  }
  if (offset < image.buffer_end) {
    const auto held = static_cast<std::size_t>(std::min(end, image.buffer_end) - offset);
    std::copy_n(stream.begin(), held, buffers.working_copy.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  if (far_length > 0) {
    // The far part is the tail of the stream, since the buffer takes its front.
    std::copy_n(stream.end() - static_cast<std::ptrdiff_t>(far_length), far_length,
                buffers.far_bytes.begin() + static_cast<std::ptrdiff_t>(image.far_bytes_used));
    buffers.far_blocks[image.far_block_count++] = {far_from, far_length, image.far_bytes_used};
    image.far_bytes_used += far_length;
  }
  image.working_length = std::max(image.working_length, end);
  image.image_changed = true;
  return block_status::written;
}

// Saves the old bytes first, so that a failed write can be undone. The stream must fit in
// restore_buffer. The result is unchanged when the undo worked and partly when it did not.
block_status write_in_place(run_state& run, std::uint64_t offset, std::span<const std::uint8_t> stream, int& error) {
  const int rom_file = run.image.rom_file;
  const std::span<std::uint8_t> restore_buffer = run.buffers.restore_buffer;
  errno = 0;
  std::uint64_t old_size = 0;
  // Fewer bytes than the stream holds are kept when the block runs past the file's end.
  const std::ptrdiff_t kept =
      file_size(rom_file, old_size) ? read_at(rom_file, offset, restore_buffer.first(stream.size())) : -1;
  if (kept < 0) {
    error = errno != 0 ? errno : EIO;
    return block_status::read_failed;
  }
  const auto length = static_cast<std::ptrdiff_t>(stream.size());
  errno = 0;
  std::ptrdiff_t written = write_once_at(rom_file, offset, stream);
  if (written >= 0 && written < length) {
    // A short write (a full disk, a file size limit): one more try at the rest tells why.
    const auto done = static_cast<std::size_t>(written);
    const std::ptrdiff_t rest = write_once_at(rom_file, offset + done, stream.subspan(done));
    // Anything short of the full length after this second try counts as a failure, even if some
    // bytes went in.
    written = rest > 0 ? written + rest : -1;
  }
  if (written == length) {
    run.image.image_changed = true;
    return block_status::written;
  }
  // Taken before the undo below, whose own calls may change errno.
  error = errno != 0 ? errno : EIO;
  const std::span<const std::uint8_t> old_bytes = restore_buffer.first(static_cast<std::size_t>(kept));
  // Undoing takes two steps: the old bytes go back, and a file the block could have lengthened is
  // cut to its old size. For a file of 100 bytes and 8 bytes written at 96, 4 bytes are put back
  // and the file is cut to 100.
  const bool restored = write_once_at(rom_file, offset, old_bytes) == kept &&
                        (old_size >= offset + stream.size() || truncate_file(rom_file, old_size));
  if (restored) return block_status::unchanged;
  // The file may now hold a mix of old and new bytes, so it counts as changed.
  run.image.image_changed = true;
  return block_status::partly;
}

}  // namespace

// A small image is read into memory twice, once to keep and once to change. A larger one stays in
// its file as the base for reads, unless the caller needs it whole.
load_status load_working_copy(run_state& run, bool whole_in_memory) {
  image_state& image = run.image;
  std::uint64_t size = 0;
  errno = 0;
  if (!file_size(image.rom_file, size)) return load_status::read_failed;
  if (size > working_image_limit) {
    if (whole_in_memory) return load_status::too_large;
    image.file_length = size;
    image.working_length = size;
    // Zero marks the file as the base and sends every write to the far list.
    image.buffer_end = 0;
    image.use_working_copy = true;
    return load_status::loaded;
  }
  const std::span<std::uint8_t> original = run.buffers.original_image;
  const std::ptrdiff_t count = read_at(image.rom_file, 0, original.first(static_cast<std::size_t>(size)));
  if (count < 0) return load_status::read_failed;
  image.original_length = static_cast<std::size_t>(count);
  std::copy_n(original.begin(), image.original_length, run.buffers.working_copy.begin());
  image.working_length = image.original_length;
  // This is the buffer's full size, not the image's length, so the image can grow within the
  // buffer before far blocks are needed.
  image.buffer_end = working_copy_size;
  image.use_working_copy = true;
  return load_status::loaded;
}

// Succeeds only when the buffer alone holds the image. The span looks into the live buffer, so
// later writes show through it, but its length stays as it was at the call.
bool working_image(const run_state& run, std::span<const std::uint8_t>& image) {
  const image_state& state = run.image;
  if (!state.use_working_copy || state.buffer_end == 0 || state.far_block_count > 0) return false;
  image = std::span(run.buffers.working_copy).first(static_cast<std::size_t>(state.working_length));
  return true;
}

// The length is set only when load_working_copy reads the image into memory.
std::span<const std::uint8_t> original_image(const run_state& run) {
  return std::span(run.buffers.original_image).first(run.image.original_length);
}

std::ptrdiff_t read_image(run_state& run, std::uint64_t offset, std::span<std::uint8_t> bytes) {
  if (!run.image.use_working_copy) return read_at(run.image.rom_file, offset, bytes);
  return read_working_copy(run, offset, bytes);
}

bool image_size(const run_state& run, std::uint64_t& size) {
  if (!run.image.use_working_copy) return file_size(run.image.rom_file, size);
  size = run.image.working_length;
  return true;
}

// Tries the cheapest source first: a view of the working copy, then a mapping of the file, then a
// copy into the caller's buffer.
image_bytes::image_bytes(run_state& run, std::uint64_t most, std::span<std::uint8_t> buffer, bool whole) {
  const image_state& image = run.image;
  std::uint64_t size = 0;
  errno = 0;
  if (!image_size(run, size)) {
    error_ = errno != 0 ? errno : EIO;
    return;
  }
  const auto length = static_cast<std::size_t>(std::min(size, most));
  if (image.use_working_copy && image.buffer_end > 0 && image.far_block_count == 0) {
    bytes_ = std::span(run.buffers.working_copy).first(length);
    return;
  }
  if (!image.use_working_copy && map_file(image.rom_file, length, whole, mapping_)) {
    bytes_ = std::span(mapping_.bytes, mapping_.length);
    return;
  }
  // With no buffer to fall back on, this is reported through held_ and not as an error.
  if (buffer.empty()) {
    held_ = false;
    return;
  }
  // Cleared again because the mapping attempt may have left a value behind.
  errno = 0;
  const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(most, buffer.size()));
  const std::ptrdiff_t count = read_image(run, 0, buffer.first(room));
  if (count < 0) {
    error_ = errno != 0 ? errno : EIO;
    return;
  }
  bytes_ = buffer.first(static_cast<std::size_t>(count));
}

// Bytes taken from a mapping must not be used after this object is gone.
image_bytes::~image_bytes() { unmap_file(mapping_); }

// A working copy never sets error, so no_room comes back with error at 0.
block_status write_image(run_state& run, std::uint64_t offset, std::span<const std::uint8_t> stream, int& error) {
  error = 0;
  if (!run.image.use_working_copy) return write_in_place(run, offset, stream, error);
  return write_working_copy(run, offset, stream);
}

}  // namespace cartpack
