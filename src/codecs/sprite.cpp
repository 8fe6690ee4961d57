// sprite format: headerless records, one per group of 8 plain bytes; 00 ends the stream.
//   mask    01..ff  bit 7 is byte 0 of the group ... bit 0 is byte 7; set: the common byte
//   common  the byte every set bit stands for
//   others  one byte per clear bit, in group order (byte 0 first)
// A record is 2 bytes (mask ff) to 9 bytes (one set bit). The encoder's common byte is
// the most frequent byte of the group, the first one met among equally frequent ones, so
// its masks always have a set bit and never read as the end marker.
#include <algorithm>
#include <bit>

#include "cartpack/codec.h"

namespace cartpack {
namespace {

constexpr std::uint8_t end_marker = 0x00;
constexpr std::size_t group_size = sprite_group_size;

}  // namespace

decode_result decode_sprite(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  std::size_t i = 0;
  std::size_t o = 0;
  for (;;) {
    if (i == stream.size()) return {codec_status::truncated, o, i, 0};
    const unsigned mask = stream[i];
    if (mask == end_marker) return {codec_status::ok, o, i + 1, 0};

    const std::size_t others = group_size - static_cast<std::size_t>(std::popcount(mask));
    if (stream.size() - i < 2 + others) return {codec_status::truncated, o, i, 0};
    if (plain.size() - o < group_size) return {codec_status::output_full, o, i, 0};
    const std::uint8_t common = stream[i + 1];
    std::size_t next = i + 2;
    for (unsigned bit = 0x80; bit != 0; bit >>= 1) {
      plain[o++] = (mask & bit) != 0 ? common : stream[next++];
    }
    i = next;
  }
}

encode_result encode_sprite(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace&) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  if (n % group_size != 0) return {codec_status::bad_length, 0};
  std::size_t o = 0;
  for (std::size_t p = 0; p < n; p += group_size) {
    const std::span<const std::uint8_t> group = plain.subspan(p, group_size);

    // A later position wins only with a strictly higher count.
    std::uint8_t common = group[0];
    std::ptrdiff_t best = 0;
    for (std::size_t j = 0; j < group_size; ++j) {
      const std::ptrdiff_t count = std::count(group.begin(), group.end(), group[j]);
      if (count > best) {
        best = count;
        common = group[j];
      }
    }

    const std::size_t others = group_size - static_cast<std::size_t>(best);
    if (stream.size() - o < 2 + others) return {codec_status::output_full, o};
    unsigned mask = 0;
    std::size_t next = o + 2;
    for (std::size_t j = 0; j < group_size; ++j) {
      if (group[j] == common) {
        mask |= 0x80u >> j;
      } else {
        stream[next++] = group[j];
      }
    }
    stream[o] = static_cast<std::uint8_t>(mask);
    stream[o + 1] = common;
    o = next;
  }
  if (o == stream.size()) return {codec_status::output_full, o};
  stream[o] = end_marker;
  return {codec_status::ok, o + 1};
}

}  // namespace cartpack
