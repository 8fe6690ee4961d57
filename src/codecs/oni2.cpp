// oni2 format: a bit stream of pair codes over 2-byte groups A B.
//   00  count lo  } code count = 2 x plain bytes, little-endian; the decoder halves it
//   01  count hi  } (lowest bit dropped) and decodes groups until that many bytes are out
//   02  bits, most significant first, the last byte filled up with 0 bits
// A group holds four pair codes k = 0..3, top bits first: a = bits 7-2k, 6-2k of A,
// b = the same bits of B. Each pair code is one of
//   1              repeat: the previous pair code again
//   0 b1 a1 b0 a0  new: this pair code (and the previous one from now on)
// The previous pair code runs on across groups; the decoder starts it at (0, 0), the
// encoder with none, so the encoder's first pair code is always new. At least one group
// is always decoded, even for a count of 0 or 1.
#include <algorithm>

#include "cartpack/codec.h"

namespace cartpack {
namespace {

constexpr std::size_t count_size = 2;
// 2 x 32,767 is the largest count the 16-bit field holds.
constexpr std::size_t max_plain_length = oni2_max_plain_length;
static_assert(2 * max_plain_length <= 0xffff);

// Groups the decoder writes for a code count, and so the groups an encoder must code.
std::size_t group_count(std::size_t plain_bytes) { return std::max<std::size_t>(1, (plain_bytes + 1) / 2); }

// Bits of the stream after the count, taken one at a time from the most significant
// end; a byte counts as taken once its first bit is.
struct bit_reader {
  std::span<const std::uint8_t> bits;
  std::size_t position = 0;  // bits taken so far

  bool has(std::size_t count) const { return bits.size() * 8 - position >= count; }
  unsigned take() {
    const unsigned bit = (bits[position >> 3] >> (7 - (position & 7))) & 1u;
    ++position;
    return bit;
  }
  std::size_t bytes_taken() const { return (position + 7) / 8; }
};

// Collects bits at the low end and writes each full byte; stops (false) rather than
// write past the stream span.
struct bit_writer {
  std::span<std::uint8_t> stream;
  std::size_t o;
  unsigned collected = 0;
  unsigned collected_bits = 0;

  bool put(unsigned value, unsigned count) {
    collected = (collected << count) | value;
    collected_bits += count;
    if (collected_bits >= 8) {
      if (o == stream.size()) return false;
      collected_bits -= 8;
      stream[o++] = static_cast<std::uint8_t>(collected >> collected_bits);
      collected &= (1u << collected_bits) - 1;
    }
    return true;
  }
  bool flush() {
    if (collected_bits == 0) return true;
    if (o == stream.size()) return false;
    stream[o++] = static_cast<std::uint8_t>(collected << (8 - collected_bits));
    collected = 0;
    collected_bits = 0;
    return true;
  }
};

}  // namespace

decode_result decode_oni2(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  if (stream.size() < count_size) return {codec_status::truncated, 0, 0, 0};
  const std::size_t code_count = std::size_t{stream[0]} | std::size_t{stream[1]} << 8;
  const std::size_t groups = group_count(code_count / 2);

  bit_reader reader{stream.subspan(count_size)};
  std::size_t o = 0;
  // The stream bytes behind the groups written so far, count included.
  std::size_t good_stream = count_size;
  unsigned previous_a = 0;
  unsigned previous_b = 0;
  for (std::size_t group = 0; group < groups; ++group) {
    if (plain.size() - o < 2) return {codec_status::output_full, o, good_stream, 0};
    unsigned a_byte = 0;
    unsigned b_byte = 0;
    for (int k = 0; k < 4; ++k) {
      if (!reader.has(1)) return {codec_status::truncated, o, good_stream, 0};
      if (reader.take() == 0) {
        if (!reader.has(4)) return {codec_status::truncated, o, good_stream, 0};
        const unsigned b1 = reader.take();
        const unsigned a1 = reader.take();
        const unsigned b0 = reader.take();
        const unsigned a0 = reader.take();
        previous_a = a1 << 1 | a0;
        previous_b = b1 << 1 | b0;
      }
      a_byte = a_byte << 2 | previous_a;
      b_byte = b_byte << 2 | previous_b;
    }
    plain[o] = static_cast<std::uint8_t>(a_byte);
    plain[o + 1] = static_cast<std::uint8_t>(b_byte);
    o += 2;
    good_stream = count_size + reader.bytes_taken();
  }
  return {codec_status::ok, o, good_stream, 0};
}

namespace {

// A pair code is b << 2 | a, 0..15; 16 stands for none yet.
constexpr unsigned no_pair_code = 16;

// Codes exactly the groups the decoder will read back: for an odd length the last
// group's second byte is 0x00, and an empty input still codes one group 00 00, so the
// stream never leans on bytes that follow it. Nothing past the plain span is read.
// Every pair code equal to the one before it is a repeat, any other is new; before the
// first, previous stands as the pair code before it.
encode_result encode_pair_codes(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                unsigned previous) {
  const std::size_t n = plain.size();
  if (n > max_plain_length) return {codec_status::input_too_long, 0};
  if (stream.size() < count_size) return {codec_status::output_full, 0};
  stream[0] = static_cast<std::uint8_t>((2 * n) & 0xff);
  stream[1] = static_cast<std::uint8_t>((2 * n) >> 8);

  bit_writer writer{stream, count_size};
  const std::size_t groups = group_count(n);
  for (std::size_t group = 0; group < groups; ++group) {
    const std::size_t p = 2 * group;
    const unsigned a_byte = p < n ? plain[p] : 0u;
    const unsigned b_byte = p + 1 < n ? plain[p + 1] : 0u;
    for (unsigned shift = 6;; shift -= 2) {
      const unsigned a = (a_byte >> shift) & 3u;
      const unsigned b = (b_byte >> shift) & 3u;
      const unsigned pair = b << 2 | a;
      const bool written = pair == previous
                               ? writer.put(1, 1)
                               : writer.put((b >> 1) << 3 | (a >> 1) << 2 | (b & 1u) << 1 | (a & 1u), 5);
      if (!written) return {codec_status::output_full, writer.o};
      previous = pair;
      if (shift == 0) break;
    }
  }
  if (!writer.flush()) return {codec_status::output_full, writer.o};
  return {codec_status::ok, writer.o};
}

}  // namespace

// The original compressor's stream: its first pair code is always new.
encode_result encode_oni2(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream, encoder_workspace&) {
  return encode_pair_codes(plain, stream, no_pair_code);
}

// The shortest stream: the decoder's previous pair code starts as (0, 0), so a first pair
// code of (0, 0) is a repeat too (1 bit, not 5). Beyond that the coding leaves no choice
// worth taking: a repeat is the shortest form of an equal pair code, a new one the only
// form of any other.
encode_result encode_oni2_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                  encoder_workspace&) {
  return encode_pair_codes(plain, stream, 0);
}

}  // namespace cartpack
