// The default and gb decoders against plain ones written here: one byte at a time, every
// bound checked at every token. The shipped decoders copy whole blocks away from the ends
// of their spans; on long seeded streams of every token shape, and into output spans of
// many sizes, both must end with the same status and lengths and the same good bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cartpack/codec.h"
#include "support/corpus.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

// Runs two decoders on the same stream and compares what they report and write. plain_default and
// plain_gb are the yardsticks: they check the stream's end and the output's end before a token
// writes anything, so a failure leaves the offset at that token and only whole tokens in the
// output. default_stream and gb_stream build seeded streams, expect_same_everywhere decodes these
// whole and cut short into output spans of several sizes, and expect_same does one comparison. The
// last test feeds the encoders' own streams through the same comparison.
decode_result plain_default(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  const std::size_t n = stream.size();
  std::size_t i = 0;
  std::size_t o = 0;
  for (;;) {
    if (i == n) return {codec_status::truncated, o, i, 0};
    const std::size_t control = stream[i];
    if (control == 0) return {codec_status::ok, o, i + 1, 0};
    if (control < 0x80) {
      // i is below n here, so the subtraction cannot wrap. The stream is checked before the
      // output, so a token that fails both tests ends as truncated.
      if (n - i - 1 < control) return {codec_status::truncated, o, i, 0};
      if (plain.size() - o < control) return {codec_status::output_full, o, i, 0};
      for (std::size_t k = 0; k < control; ++k) plain[o + k] = stream[i + 1 + k];
      i += 1 + control;
      o += control;
      continue;
    }
    if (n - i < 2) return {codec_status::truncated, o, i, 0};
    // Bits 0 and 1 are the count's high bits and bits 2 to 6 the mode: 87 e8 gives mode 1 and
    // count 3e8, 1000 repetitions of a two-byte pattern.
    const std::size_t count = (control & 3) << 8 | stream[i + 1];
    const std::size_t mode = (control >> 2) & 31;
    if (mode == 31) {
      if (n - i < 4) return {codec_status::truncated, o, i, 0};
      if (plain.size() - o < count) return {codec_status::output_full, o, i, 0};
      // The address counts from the start of the output, low byte first. It may lie at or past o,
      // which gives zeros and not a bad reference.
      const std::size_t source = std::size_t{stream[i + 2]} | std::size_t{stream[i + 3]} << 8;
      // Byte k reads source + k, written by this call only when it lies below o + k.
      for (std::size_t k = 0; k < count; ++k) plain[o + k] = source < o ? plain[source + k] : 0;
      i += 4;
      o += count;
    } else if (mode == 0) {
      if (n - i < 3) return {codec_status::truncated, o, i, 0};
      if (plain.size() - o < count) return {codec_status::output_full, o, i, 0};
      for (std::size_t k = 0; k < count; ++k) plain[o + k] = stream[i + 2];
      i += 3;
      o += count;
    } else {
      const std::size_t length = 2 * mode;
      if (n - i - 2 < length) return {codec_status::truncated, o, i, 0};
      // Dividing the room by the pattern length asks whether count whole repetitions fit: with 65
      // bytes left and a length of 2, 32 fit and 33 do not.
      if ((plain.size() - o) / length < count) return {codec_status::output_full, o, i, 0};
      for (std::size_t k = 0; k < length * count; ++k) plain[o + k] = stream[i + 2 + k % length];
      i += 2 + length;
      o += length * count;
    }
  }
}

decode_result plain_gb(std::span<const std::uint8_t> stream, std::span<std::uint8_t> plain) {
  const std::size_t n = stream.size();
  if (n < 2) return {codec_status::truncated, 0, 0, 0};
  // High byte first. This counts the stream bytes taken by tokens, not the plain bytes. It is
  // signed because the last token may take more than is left, as when 1 remains and a copy takes
  // 2; the loop then ends with status ok.
  long budget = long{stream[0]} << 8 | long{stream[1]};
  std::size_t i = 2;
  std::size_t o = 0;
  while (budget >= 1) {
    if (i == n) return {codec_status::truncated, o, i, 0};
    const std::size_t control = stream[i];
    // A control byte of 0 is a literal of length 0 here and uses up one byte of the budget; it
    // does not end the stream as in the default format.
    if (control < 0x80) {
      if (n - i - 1 < control) return {codec_status::truncated, o, i, 0};
      if (plain.size() - o < control) return {codec_status::output_full, o, i, 0};
      for (std::size_t k = 0; k < control; ++k) plain[o + k] = stream[i + 1 + k];
      i += 1 + control;
      o += control;
      budget -= static_cast<long>(1 + control);
      continue;
    }
    const std::size_t length = control & 0x7f;
    if (n - i < 2) return {codec_status::truncated, o, i, 0};
    const std::size_t distance = stream[i + 1];
    // Tested before the room in the output, so a copy that breaks both rules ends as
    // bad_reference.
    if (distance > o) return {codec_status::bad_reference, o, i, 0};
    if (plain.size() - o < length) return {codec_status::output_full, o, i, 0};
    // Going up one byte at a time lets a copy read what it has just written: distance 1 repeats
    // the last byte. Distance 0 writes zeros.
    for (std::size_t k = 0; k < length; ++k) plain[o + k] = distance == 0 ? 0 : plain[o + k - distance];
    i += 2;
    o += length;
    budget -= 2;
  }
  return {codec_status::ok, o, i, 0};
}

// How far back a copy reaches: mostly near (periods below a block and around it), some
// far, and for the default format now and then at or past the output's end.
std::size_t pick_distance(test::seeded_random& random, std::size_t most) {
  const std::uint32_t shape = random.below(4);
  if (shape == 0) return 1 + random.below(8);
  if (shape == 1) return 1 + random.below(40);
  // Shapes 2 and 3 both come here, so half the draws spread over 1 to most.
  return 1 + random.below(static_cast<std::uint32_t>(most));
}

// Tokens until the plain length reaches about target, then the end marker. Counts run over
// the whole range of each field, 0 included.
std::vector<std::uint8_t> default_stream(test::seeded_random& random, std::size_t target) {
  std::vector<std::uint8_t> stream;
  std::size_t o = 0;
  while (o < target) {
    const std::uint32_t kind = random.below(10);
    // One draw in three spans 0 to 1023 and so reaches the two count bits in the control byte; the
    // others stay below 40 and keep tokens short.
    const std::size_t count = random.below(3) == 0 ? random.below(1024) : random.below(40);
    const auto control_of = [count](std::size_t mode) {
      return static_cast<std::uint8_t>(0x80 | mode << 2 | count >> 8);
    };
    if (kind < 4) {
      const std::size_t length = 1 + random.below(127);
      stream.push_back(static_cast<std::uint8_t>(length));
      for (std::size_t k = 0; k < length; ++k) stream.push_back(random.byte());
      o += length;
    } else if (kind < 8) {
      std::size_t source = o - std::min(o, pick_distance(random, 1200));
      // One copy in twenty takes its source from o to o + 2, where no byte has been written yet
      // and zeros must come out.
      if (random.below(20) == 0) source = o + random.below(3);
      stream.insert(stream.end(), {control_of(31), static_cast<std::uint8_t>(count),
                                   static_cast<std::uint8_t>(source), static_cast<std::uint8_t>(source >> 8)});
      o += count;
    } else if (kind == 8) {
      stream.insert(stream.end(), {control_of(0), static_cast<std::uint8_t>(count), random.byte()});
      o += count;
    } else {
      const std::size_t mode = 1 + random.below(30);
      // At most 63 repetitions of at most 60 bytes, 3,780 in all, so one pattern does not fill a
      // block.
      const std::size_t repeats = count % (random.below(2) == 0 ? 8 : 64);
      stream.push_back(static_cast<std::uint8_t>(0x80 | mode << 2 | repeats >> 8));
      stream.push_back(static_cast<std::uint8_t>(repeats));
      for (std::size_t k = 0; k < 2 * mode; ++k) stream.push_back(random.byte());
      o += 2 * mode * repeats;
    }
  }
  stream.push_back(0x00);
  return stream;
}

// The count in the first two bytes is known only at the end, so they are held with zeros and
// filled in last. Each distance is limited to the output so far, so no copy reaches before the
// start.
std::vector<std::uint8_t> gb_stream(test::seeded_random& random, std::size_t target) {
  std::vector<std::uint8_t> stream{0, 0};
  std::size_t o = 0;
  while (o < target && stream.size() < 0xffff) {
    if (random.below(2) == 0) {
      const std::size_t length = random.below(128);
      stream.push_back(static_cast<std::uint8_t>(length));
      for (std::size_t k = 0; k < length; ++k) stream.push_back(random.byte());
      o += length;
    } else {
      const std::size_t length = random.below(3) == 0 ? random.below(128) : 2 + random.below(6);
      std::size_t distance = std::min(o, pick_distance(random, 255));
      if (random.below(30) == 0) distance = 0;
      stream.push_back(static_cast<std::uint8_t>(0x80 | length));
      stream.push_back(static_cast<std::uint8_t>(distance));
      o += length;
    }
  }
  stream.push_back(0x00);
  // Leaves out the two count bytes but takes in the closing 00, a literal of no bytes.
  const std::size_t count = stream.size() - 2;
  stream[0] = static_cast<std::uint8_t>(count >> 8);
  stream[1] = static_cast<std::uint8_t>(count);
  return stream;
}

// Both decoders on stream into an output span of each length, over leftovers that differ.
void expect_same(decoder_fn* decode, decoder_fn* plain_decode, std::span<const std::uint8_t> stream,
                 std::size_t output_length, const std::string& name) {
  // With unlike fills, a byte that the shipped decoder counts as good but never wrote shows up as
  // a difference.
  std::vector<std::uint8_t> shipped(output_length, 0xa5);
  std::vector<std::uint8_t> expected(output_length, 0x5a);
  const decode_result got = decode(stream, shipped);
  const decode_result want = plain_decode(stream, expected);
  // A failed ASSERT returns from this function only; the callers go on with their next stream or
  // size.
  ASSERT_EQ(got.status, want.status) << name;
  ASSERT_EQ(got.stream_length, want.stream_length) << name;
  ASSERT_EQ(got.decoded_length, want.decoded_length) << name;
  const auto good = static_cast<std::ptrdiff_t>(want.decoded_length);
  const auto differs = std::mismatch(shipped.begin(), shipped.begin() + good, expected.begin());
  ASSERT_TRUE(differs.first == shipped.begin() + good) << name << ": first differs at " << (differs.first - shipped.begin());
}

void expect_same_everywhere(decoder_fn* decode, decoder_fn* plain_decode,
                            std::vector<std::uint8_t> (*make_stream)(test::seeded_random&, std::size_t)) {
  test::seeded_random random{20};
  for (int round = 0; round < 60; ++round) {
    // Every third round aims 2,000 bytes past a block, so that a token meets the end of a
    // full-size output.
    const std::size_t target = round % 3 == 0 ? buffer_size + 2000 : 200 + random.below(20000);
    const std::vector<std::uint8_t> stream = make_stream(random, target);
    std::vector<std::uint8_t> sized(buffer_size);
    // Decoded once at full size to learn where this stream's output ends; the sizes below sit on
    // that end, just past it and halfway to it.
    const std::size_t whole = plain_decode(stream, sized).decoded_length;
    const std::string name = "round " + std::to_string(round);
    for (const std::size_t output : {buffer_size, whole, whole + 1, whole + 40, whole / 2, std::size_t{random.below(2000)}}) {
      const std::size_t room = std::min(output, buffer_size);
      expect_same(decode, plain_decode, stream, room, name + ", output " + std::to_string(room));
      // Cut short, at an end of the stream the fast loop runs up to.
      const std::size_t cut = random.below(static_cast<std::uint32_t>(stream.size()));
      expect_same(decode, plain_decode, std::span(stream).first(cut), room,
                  name + ", stream cut to " + std::to_string(cut) + ", output " + std::to_string(room));
    }
  }
}

TEST(DecodeDifferential, DefaultDecoderIsThePlainOne) {
  expect_same_everywhere(decode_default, plain_default, default_stream);
}

TEST(DecodeDifferential, GbDecoderIsThePlainOne) { expect_same_everywhere(decode_gb, plain_gb, gb_stream); }

// The corpus streams the encoders write, decoded both ways.
TEST(DecodeDifferential, EncodedCorpusDecodesAlike) {
  struct format {
    encoder_fn* encode;
    decoder_fn* decode;
    decoder_fn* plain_decode;
  };
  std::vector<std::uint8_t> stream(2 * buffer_size);
  for (const auto kind : test::bench_corpus_kinds) {
    const std::vector<std::uint8_t> plain = test::make_corpus(kind, 30000, 3);
    const std::string name(test::corpus_name(kind));
    for (const format& f : {format{encode_default, decode_default, plain_default}, format{encode_gb, decode_gb, plain_gb}}) {
      const encode_result encoded = f.encode(plain, stream, test::workspace());
      if (encoded.status != codec_status::ok) continue;
      const std::span<const std::uint8_t> written = std::span(stream).first(encoded.stream_length);
      expect_same(f.decode, f.plain_decode, written, buffer_size, name);
      // With room for just the plain bytes, the last token must end exactly at the end of the
      // output.
      expect_same(f.decode, f.plain_decode, written, plain.size(), name + ", exact output");
    }
  }
}

}  // namespace
}  // namespace cartpack
