// The image in place or as a working copy; see image.h.
#include "driver/image.h"

#include <algorithm>
#include <cerrno>

#include "driver/buffers.h"
#include "driver/file_io.h"

namespace cartpack {

bool use_working_copy = false;
std::array<std::uint8_t, working_image_limit> original_image{};
std::size_t original_length = 0;

namespace {

// The first working_copy_size bytes of the image; bytes no read or block has reached are
// zero, as a gap an encode leaves past the end of a file reads.
std::array<std::uint8_t, working_copy_size> working_copy{};
// How many bytes of the buffer stand for the image: working_copy_size, or 0 when the
// image is read from the file and every block goes into the list.
std::uint64_t buffer_end = 0;
std::uint64_t file_length = 0;     // the file's length when a working copy reads it
std::uint64_t working_length = 0;  // the image's length as the run leaves it

// A block written at or past buffer_end, in the order written: a later one covers the
// earlier ones where they meet.
struct far_block {
  std::uint64_t offset;
  std::size_t length;
  std::size_t start;  // where its bytes lie in far_bytes
};
std::array<far_block, far_block_limit> far_blocks;
std::size_t far_block_count = 0;
std::array<std::uint8_t, far_bytes_limit> far_bytes;
std::size_t far_bytes_used = 0;

// Copies the part of a far block that lies in [offset, offset + bytes.size()).
void overlay(const far_block& block, std::uint64_t offset, std::span<std::uint8_t> bytes) {
  const std::uint64_t from = std::max(offset, block.offset);
  const std::uint64_t to = std::min(offset + bytes.size(), block.offset + block.length);
  if (from >= to) return;
  std::copy_n(far_bytes.begin() + static_cast<std::ptrdiff_t>(block.start + (from - block.offset)),
              static_cast<std::size_t>(to - from), bytes.begin() + static_cast<std::ptrdiff_t>(from - offset));
}

std::ptrdiff_t read_working_copy(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  if (offset >= working_length) return 0;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), working_length - offset));
  const std::span<std::uint8_t> wanted = bytes.first(count);
  std::ranges::fill(wanted, std::uint8_t{0});
  if (buffer_end > 0) {
    if (offset < buffer_end) {
      const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer_end - offset));
      std::copy_n(working_copy.begin() + static_cast<std::ptrdiff_t>(offset), held, wanted.begin());
    }
  } else if (offset < file_length) {
    const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(count, file_length - offset));
    if (read_at(rom_file, offset, wanted.first(held)) < 0) return -1;
  }
  for (std::size_t i = 0; i < far_block_count; ++i) overlay(far_blocks[i], offset, wanted);
  return static_cast<std::ptrdiff_t>(count);
}

block_status write_working_copy(std::uint64_t offset, std::span<const std::uint8_t> stream) {
  const std::uint64_t end = offset + stream.size();
  // The part at or past the buffer's end goes into the list; room for it is checked
  // before anything is written, so a block goes in whole or not at all.
  const std::uint64_t far_from = std::max(offset, buffer_end);
  const std::size_t far_length = end > far_from ? static_cast<std::size_t>(end - far_from) : 0;
  if (far_length > 0 && (far_block_count == far_block_limit || far_bytes_limit - far_bytes_used < far_length)) {
    return block_status::no_room;
  }
  if (offset < buffer_end) {
    const auto held = static_cast<std::size_t>(std::min(end, buffer_end) - offset);
    std::copy_n(stream.begin(), held, working_copy.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  if (far_length > 0) {
    std::copy_n(stream.end() - static_cast<std::ptrdiff_t>(far_length), far_length,
                far_bytes.begin() + static_cast<std::ptrdiff_t>(far_bytes_used));
    far_blocks[far_block_count++] = {far_from, far_length, far_bytes_used};
    far_bytes_used += far_length;
  }
  working_length = std::max(working_length, end);
  image_changed = true;
  return block_status::written;
}

block_status write_in_place(std::uint64_t offset, std::span<const std::uint8_t> stream, int& error) {
  errno = 0;
  std::uint64_t old_size = 0;
  const std::ptrdiff_t kept =
      file_size(rom_file, old_size) ? read_at(rom_file, offset, std::span(restore_buffer).first(stream.size())) : -1;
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
    written = rest > 0 ? written + rest : -1;
  }
  if (written == length) {
    image_changed = true;
    return block_status::written;
  }
  error = errno != 0 ? errno : EIO;
  const std::span<const std::uint8_t> old_bytes = std::span(restore_buffer).first(static_cast<std::size_t>(kept));
  const bool restored = write_once_at(rom_file, offset, old_bytes) == kept &&
                        (old_size >= offset + stream.size() || truncate_file(rom_file, old_size));
  if (restored) return block_status::unchanged;
  image_changed = true;
  return block_status::partly;
}

}  // namespace

load_status load_working_copy(bool whole_in_memory) {
  std::uint64_t size = 0;
  errno = 0;
  if (!file_size(rom_file, size)) return load_status::read_failed;
  if (size > working_image_limit) {
    if (whole_in_memory) return load_status::too_large;
    file_length = size;
    working_length = size;
    buffer_end = 0;
    use_working_copy = true;
    return load_status::loaded;
  }
  const std::ptrdiff_t count = read_at(rom_file, 0, std::span(original_image).first(static_cast<std::size_t>(size)));
  if (count < 0) return load_status::read_failed;
  original_length = static_cast<std::size_t>(count);
  std::copy_n(original_image.begin(), original_length, working_copy.begin());
  working_length = original_length;
  buffer_end = working_copy_size;
  use_working_copy = true;
  return load_status::loaded;
}

bool working_image(std::span<const std::uint8_t>& image) {
  if (!use_working_copy || buffer_end == 0 || far_block_count > 0) return false;
  image = std::span(working_copy).first(static_cast<std::size_t>(working_length));
  return true;
}

std::ptrdiff_t read_image(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  if (!use_working_copy) return read_at(rom_file, offset, bytes);
  return read_working_copy(offset, bytes);
}

bool image_size(std::uint64_t& size) {
  if (!use_working_copy) return file_size(rom_file, size);
  size = working_length;
  return true;
}

block_status write_image(std::uint64_t offset, std::span<const std::uint8_t> stream, int& error) {
  error = 0;
  if (!use_working_copy) return write_in_place(offset, stream, error);
  return write_working_copy(offset, stream);
}

}  // namespace cartpack
