// The family's decoder: the frame read once, each chunk run by its command's row in the
// member's table (codecs/lz_family_table.h has the layouts).
#include "cartpack/lz_family.h"

#include <algorithm>
#include <cstring>

#include "codecs/lz_family_table.h"

namespace cartpack {
namespace {

// Where a copy reads from, read from the stream at i and moved past; false when the stream
// ends first. source is signed: a distance may reach before the output's start.
bool read_source(lz_address address, std::span<const std::uint8_t> stream, std::size_t& i, std::size_t o,
                 long& source) {
  const std::size_t left = stream.size() - i;
  if (left < 1) return false;
  const std::uint8_t first = stream[i];
  switch (address) {
    case lz_address::distance:
      source = static_cast<long>(o) - long{first};
      i += 1;
      return true;
    case lz_address::offset:
      if ((first & 0x80u) != 0) {
        source = static_cast<long>(o) - static_cast<long>(first & 0x7fu) - 1;
        i += 1;
        return true;
      }
      break;
    case lz_address::big_endian:
    case lz_address::little_endian:
      break;
  }
  if (left < 2) return false;
  const std::uint8_t second = stream[i + 1];
  source = address == lz_address::little_endian ? long{first} | long{second} << 8 : long{first} << 8 | long{second};
  i += 2;
  return true;
}

// Runs a copy of count bytes from source to o, one byte at a time in effect; the source
// was checked to lie inside the bytes already written.
void run_copy(const lz_command& command, std::uint8_t* out, std::size_t source, std::size_t o, std::size_t count) {
  if (command.backward) {
    for (std::size_t k = 0; k < count; ++k) out[o + k] = lz_apply(command.transform, out[source - k]);
    return;
  }
  if (command.transform == lz_transform::none && o - source >= count) {
    std::memcpy(out + o, out + source, count);
    return;
  }
  // Overlapping or transformed: each byte read as the output stands, the bytes this copy
  // wrote included.
  for (std::size_t k = 0; k < count; ++k) out[o + k] = lz_apply(command.transform, out[source + k]);
}

decode_result decode_member(const lz_format& format, std::span<const std::uint8_t> stream,
                            std::span<std::uint8_t> plain) {
  // The addresses reach 64 KiB; no member writes more.
  const std::size_t room = std::min(plain.size(), buffer_size);
  std::uint8_t* const out = plain.data();
  std::size_t i = 0;
  std::size_t o = 0;
  for (;;) {
    if (i == stream.size()) return {codec_status::truncated, o, i, 0};
    const std::size_t start = i;
    const std::uint8_t header = stream[i];
    if (header == lz_end_marker) return {codec_status::ok, o, i + 1, 0};
    std::size_t command_number;
    std::size_t count;
    if ((header & 0xe0u) == 0xe0u) {
      if (stream.size() - i < 2) return {codec_status::truncated, o, start, 0};
      command_number = (header >> 2) & 7u;
      count = (std::size_t{header & 3u} << 8 | stream[i + 1]) + 1;
      i += 2;
    } else {
      command_number = header >> 5;
      count = (header & 0x1fu) + 1u;
      i += 1;
    }
    const lz_command& command = format.commands[command_number];
    const std::size_t left = stream.size() - i;
    // Pair fills write two bytes a count.
    const std::size_t written = command.action == lz_action::pair_fill ? 2 * count : count;

    switch (command.action) {
      case lz_action::literal:
        if (left < count) return {codec_status::truncated, o, start, 0};
        if (room - o < written) return {codec_status::output_full, o, start, 0};
        std::memcpy(out + o, stream.data() + i, count);
        i += count;
        break;
      case lz_action::byte_fill:
      case lz_action::increasing_fill:
        if (left < 1) return {codec_status::truncated, o, start, 0};
        if (room - o < written) return {codec_status::output_full, o, start, 0};
        if (command.action == lz_action::byte_fill) {
          std::memset(out + o, stream[i], count);
        } else {
          for (std::size_t k = 0; k < count; ++k) out[o + k] = static_cast<std::uint8_t>(stream[i] + k);
        }
        i += 1;
        break;
      case lz_action::word_fill:
      case lz_action::pair_fill:
        if (left < 2) return {codec_status::truncated, o, start, 0};
        if (room - o < written) return {codec_status::output_full, o, start, 0};
        for (std::size_t k = 0; k < written; ++k) out[o + k] = stream[i + (k & 1u)];
        i += 2;
        break;
      case lz_action::zero_fill:
        if (room - o < written) return {codec_status::output_full, o, start, 0};
        std::memset(out + o, 0, count);
        break;
      case lz_action::copy: {
        long source = 0;
        if (!read_source(command.address, stream, i, o, source)) return {codec_status::truncated, o, start, 0};
        if (room - o < written) return {codec_status::output_full, o, start, 0};
        // Every byte read must already be written: forwards from a source before o (it may
        // run on into the bytes this copy writes), or backwards from one before o down to 0.
        const long at = static_cast<long>(o);
        const long lowest = command.backward ? source - static_cast<long>(count - 1) : source;
        if (source >= at || lowest < 0) return {codec_status::bad_reference, o, start, 0};
        run_copy(command, out, static_cast<std::size_t>(source), o, count);
        break;
      }
    }
    o += written;
  }
}

}  // namespace

decode_result decode_lz1(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  return decode_member(lz1_format, stream, plain);
}
decode_result decode_lz2(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  return decode_member(lz2_format, stream, plain);
}
decode_result decode_lz3(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  return decode_member(lz3_format, stream, plain);
}
decode_result decode_lz5(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  return decode_member(lz5_format, stream, plain);
}
decode_result decode_hal(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  return decode_member(hal_format, stream, plain);
}

}  // namespace cartpack
