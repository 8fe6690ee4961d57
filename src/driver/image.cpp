// The image in place or as a working copy; see image.h.
#include "driver/image.h"

#include <algorithm>
#include <cerrno>

#include "driver/buffers.h"
#include "driver/file_io.h"

namespace cartpack {

bool use_working_copy = false;
std::array<std::uint8_t, working_copy_size> working_copy{};
std::size_t working_length = 0;
std::array<std::uint8_t, working_image_limit> original_image{};
std::size_t original_length = 0;

load_status load_working_copy() {
  std::uint64_t size = 0;
  errno = 0;
  if (!file_size(rom_file, size)) return load_status::read_failed;
  if (size > working_image_limit) return load_status::too_large;
  const std::ptrdiff_t count = read_at(rom_file, 0, std::span(original_image).first(static_cast<std::size_t>(size)));
  if (count < 0) return load_status::read_failed;
  original_length = static_cast<std::size_t>(count);
  std::copy_n(original_image.begin(), original_length, working_copy.begin());
  working_length = original_length;
  use_working_copy = true;
  return load_status::loaded;
}

std::ptrdiff_t read_image(std::uint64_t offset, std::span<std::uint8_t> bytes) {
  if (!use_working_copy) return read_at(rom_file, offset, bytes);
  if (offset >= working_length) return 0;
  const std::size_t count = std::min(bytes.size(), working_length - static_cast<std::size_t>(offset));
  std::copy_n(working_copy.begin() + static_cast<std::ptrdiff_t>(offset), count, bytes.begin());
  return static_cast<std::ptrdiff_t>(count);
}

bool image_size(std::uint64_t& size) {
  if (!use_working_copy) return file_size(rom_file, size);
  size = working_length;
  return true;
}

namespace {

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

block_status write_image(std::uint64_t offset, std::span<const std::uint8_t> stream, int& error) {
  error = 0;
  if (!use_working_copy) return write_in_place(offset, stream, error);
  if (offset > working_copy_size || working_copy_size - offset < stream.size()) return block_status::no_room;
  const auto start = static_cast<std::size_t>(offset);
  // A gap between the old end and the block reads as zero bytes, as in a file.
  if (start > working_length) std::fill(working_copy.begin() + static_cast<std::ptrdiff_t>(working_length),
                                        working_copy.begin() + static_cast<std::ptrdiff_t>(start), std::uint8_t{0});
  std::copy(stream.begin(), stream.end(), working_copy.begin() + static_cast<std::ptrdiff_t>(start));
  working_length = std::max(working_length, start + stream.size());
  image_changed = true;
  return block_status::written;
}

}  // namespace cartpack
