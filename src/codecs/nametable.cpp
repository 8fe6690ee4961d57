// Nametable format: 16-bit words in groups of 16 (32 bytes), one record per group, no
// header; a count byte of 80..ff where a record would start ends the stream (we write ff).
//   count P (00..7f)                  pairs that follow
//   P x { mask lo, mask hi, value lo, value hi }
//                                     bit 15 - k of the mask set: word k of the group is value
//   2 bytes per word no mask covers   the raw words, word 0 first
// Words are little-endian, as the decoded data holds them. The mask's first byte carries
// words 8..15 (bit 7 = word 8), its second byte words 0..7 (bit 7 = word 0). Masks may
// overlap (the later pair wins) or be 0; the encoder writes neither.
#include <array>
#include <bit>

#include "cartpack/codec.h"

namespace cartpack {
namespace {

constexpr std::size_t group_words = 16;
constexpr std::size_t group_bytes = 2 * group_words;
static_assert(group_bytes == nametable_group_size);
constexpr std::uint8_t end_marker = 0xff;

// The mask bit that stands for word k.
constexpr std::uint16_t word_bit(std::size_t k) { return static_cast<std::uint16_t>(0x8000u >> k); }

std::uint16_t read_le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

decode_result decode_nametable(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  std::size_t i = 0;
  std::size_t o = 0;
  for (;;) {
    if (i == stream.size()) return {codec_status::truncated, o, i, 0};
    const std::uint8_t count = stream[i];
    if (count >= 0x80) return {codec_status::ok, o, i + 1, 0};

    // The raw words' share of the record is known only once every mask is in, so the
    // pairs are measured first, then the whole record.
    const std::size_t pairs_length = 4 * std::size_t{count};
    if (stream.size() - i - 1 < pairs_length) return {codec_status::truncated, o, i, 0};
    std::uint16_t covered = 0;
    for (std::size_t pair = 0; pair < count; ++pair) covered |= read_le16(stream, i + 1 + 4 * pair);
    const std::size_t raw_length = 2 * (group_words - static_cast<std::size_t>(std::popcount(covered)));
    if (stream.size() - i - 1 - pairs_length < raw_length) return {codec_status::truncated, o, i, 0};
    if (plain.size() - o < group_bytes) return {codec_status::output_full, o, i, 0};

    // Every word of the group is written below, by a pair or as a raw word, so nothing
    // the output span held before shows through.
    const std::span<std::uint8_t> group = plain.subspan(o, group_bytes);
    std::size_t at = i + 1;
    for (std::size_t pair = 0; pair < count; ++pair, at += 4) {
      // Only the set bits are visited, lowest first: bit 15 - k is word k.
      std::uint16_t mask = read_le16(stream, at);
      for (; mask != 0; mask = static_cast<std::uint16_t>(mask & (mask - 1))) {
        const std::size_t k = group_words - 1 - static_cast<std::size_t>(std::countr_zero(mask));
        group[2 * k] = stream[at + 2];
        group[2 * k + 1] = stream[at + 3];
      }
    }
    for (std::size_t k = 0; k < group_words; ++k) {
      if ((covered & word_bit(k)) != 0) continue;
      group[2 * k] = stream[at];
      group[2 * k + 1] = stream[at + 1];
      at += 2;
    }
    i = at;
    o += group_bytes;
  }
}

// Per group: every value held by two or more words becomes one pair covering all of
// them, in decreasing order of count, equal counts in the order of each value's first
// word; values held once stay raw words, in word order. Taking a value never changes
// another value's count, so sorting the counts once gives the same pairs as picking the
// most frequent remaining value pass after pass.
encode_result encode_nametable(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                               encoder_workspace&) {
  const std::size_t n = plain.size();
  if (n > buffer_size) return {codec_status::input_too_long, 0};
  if (n % group_bytes != 0) return {codec_status::bad_length, 0};

  std::size_t o = 0;
  for (std::size_t p = 0; p < n; p += group_bytes) {
    std::array<std::uint16_t, group_words> words{};
    for (std::size_t k = 0; k < group_words; ++k) words[k] = read_le16(plain, p + 2 * k);

    // One candidate per value, at the word where it first occurs.
    struct candidate {
      std::size_t first;
      std::size_t count;
      std::uint16_t mask;
    };
    std::array<candidate, group_words / 2> candidates;  // only the first candidate_count are read
    std::size_t candidate_count = 0;
    std::uint16_t covered = 0;
    for (std::size_t k = 0; k < group_words; ++k) {
      if ((covered & word_bit(k)) != 0) continue;
      std::uint16_t mask = 0;
      std::size_t count = 0;
      for (std::size_t j = k; j < group_words; ++j) {
        if (words[j] != words[k]) continue;
        mask = static_cast<std::uint16_t>(mask | word_bit(j));
        ++count;
      }
      if (count < 2) continue;
      covered = static_cast<std::uint16_t>(covered | mask);
      candidates[candidate_count++] = {k, count, mask};
    }
    // Candidates arrive in order of their first word; an insertion sort that moves a
    // candidate only past strictly lower counts keeps that order among equal counts
    // (and, unlike std::stable_sort, never asks for a buffer).
    for (std::size_t c = 1; c < candidate_count; ++c) {
      const candidate moving = candidates[c];
      std::size_t to = c;
      while (to > 0 && candidates[to - 1].count < moving.count) {
        candidates[to] = candidates[to - 1];
        --to;
      }
      candidates[to] = moving;
    }

    const std::size_t raw_words = group_words - static_cast<std::size_t>(std::popcount(covered));
    const std::size_t record_length = 1 + 4 * candidate_count + 2 * raw_words;
    if (stream.size() - o < record_length) return {codec_status::output_full, o};

    stream[o++] = static_cast<std::uint8_t>(candidate_count);
    for (std::size_t c = 0; c < candidate_count; ++c) {
      const candidate& pair = candidates[c];
      stream[o] = static_cast<std::uint8_t>(pair.mask);
      stream[o + 1] = static_cast<std::uint8_t>(pair.mask >> 8);
      stream[o + 2] = plain[p + 2 * pair.first];
      stream[o + 3] = plain[p + 2 * pair.first + 1];
      o += 4;
    }
    for (std::size_t k = 0; k < group_words; ++k) {
      if ((covered & word_bit(k)) != 0) continue;
      stream[o] = plain[p + 2 * k];
      stream[o + 1] = plain[p + 2 * k + 1];
      o += 2;
    }
  }

  if (stream.size() - o < 1) return {codec_status::output_full, o};
  stream[o] = end_marker;
  return {codec_status::ok, o + 1};
}

}  // namespace cartpack
