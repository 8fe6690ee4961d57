// GBA RL: the worked cases, decode-only and malformed streams, the declared size's edges,
// both spans' limits, and the encoder against the plain statement of its rules.
#include <gtest/gtest.h>

#include "cartpack/codec.h"
#include "codecs/decode_cases.h"
#include "cartpack/gba.h"
#include "reference/gba_reference.h"
#include "support/corpus.h"
#include "support/hex.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

using test::bytes_of;
using test::check_decode_cases;
using test::concat;
using test::counting;
using test::decode_case;
using test::encode_case;
using test::from_hex;
using test::to_hex;

// Encoding gives exactly this stream; decoding it, even with more bytes after it in the
// image, gives back the plain bytes and ends where the encoder did, padding included.
TEST(GbaRl, WorkedCases) {
  // A block byte with its high bit set repeats the next byte, its low 7 bits plus 3 times;
  // otherwise its low 7 bits plus 1 literal bytes follow. So 80 is a run of 3 and ff one of 130,
  // 00 is a literal of 1 and 7f one of 128. The header holds the plain length after the type byte,
  // low byte first: 130 is 82 00 00.
  const std::vector<encode_case> cases = {
      {{}, from_hex("30 00 00 00"), "empty input: the header alone"},
      {from_hex("41"), from_hex("30 01 00 00  00 41  00 00"), "a literal of 1, padded to 8"},
      {from_hex("41 41"), from_hex("30 02 00 00  01 41 41  00"), "two equal bytes are a literal"},
      {bytes_of(3, 0x41), from_hex("30 03 00 00  80 41  00 00"), "three are a run, the shortest"},
      {bytes_of(130, 5), from_hex("30 82 00 00  ff 05  00 00"), "a run of 130, the longest"},
      {bytes_of(131, 5), from_hex("30 83 00 00  ff 05 00 05"), "a rest of 1 is a literal; no padding needed"},
      {bytes_of(132, 5), from_hex("30 84 00 00  ff 05 01 05 05  00 00 00"), "a rest of 2 is a literal"},
      {bytes_of(133, 5), from_hex("30 85 00 00  ff 05 80 05"), "a rest of 3 is a run"},
      {counting(128), concat({from_hex("30 80 00 00  7f"), counting(128), from_hex("00 00 00")}),
       "a literal of 128, the longest"},
      {counting(129), concat({from_hex("30 81 00 00  7f"), counting(128), from_hex("00 80  00")}),
       "the 129th byte opens a new literal"},
      {concat({counting(128), bytes_of(3, 0xee)}),
       concat({from_hex("30 83 00 00  7f"), counting(128), from_hex("80 ee  00")}),
       "a full literal, then a run"},
      {from_hex("01 01 02 02 02 02 03"), from_hex("30 07 00 00  01 01 01 81 02 00 03  00"),
       "literals go out when a run starts, and at the end"},
  };
  // The bytes put after each stream include 81 41, which would read as a run of 4, so a decoder
  // that went on past the declared size would give itself away.
  test::check_encode_cases(encode_gba_rl, decode_gba_rl, cases, from_hex("ee ee 81 41 ff"));
}

// Streams the encoder never writes, and streams that stop early. The output starts
// full of ee, which must never show through.
TEST(GbaRl, DecodeCases) {
  // Each row gives the stream, the status, the bytes decoded and the stream length reported. A
  // failing block counts for neither: 80 41 with 5 bytes declared keeps its 3 bytes and ends at 6.
  // A literal is first cut to the declared size and only then has to be present, so 04 41 42
  // decodes when 2 bytes are declared and is truncated when 5 are.
  const std::vector<decode_case> cases = {
      {from_hex("30 00 00 00  85 41"), codec_status::ok, {}, 4, "a declared size of 0: the header alone"},
      {from_hex("30 02 00 00  04 41 42"), codec_status::ok, from_hex("41 42"), 7,
       "the size reached inside a literal: its bytes past it are not read"},
      {from_hex("30 02 00 00  85 41 00 00"), codec_status::ok, from_hex("41 41"), 8,
       "the size reached inside a run"},
      {from_hex("30 02 00 00  00 41 00 42"), codec_status::ok, from_hex("41 42"), 8,
       "literals of 1, back to back"},
      {from_hex("30 02 00 00  01 41 42  ee"), codec_status::ok, from_hex("41 42"), 8,
       "the padding is not read: any byte there"},
      {from_hex("30 01 00 00  00 41"), codec_status::ok, from_hex("41"), 6,
       "padding past the end of the stream is not counted"},
      {from_hex("31 00 00 00"), codec_status::bad_header, {}, 0, "reserved bits set"},
      {from_hex("10 01 00 00  00 41 00 00"), codec_status::bad_header, {}, 0, "an LZ77 stream"},
      {{}, codec_status::truncated, {}, 0, "an empty stream"},
      {from_hex("30 05"), codec_status::truncated, {}, 0, "a header cut short"},
      {from_hex("30 05 00 00"), codec_status::truncated, {}, 4, "no block"},
      {from_hex("30 05 00 00  04 41 42"), codec_status::truncated, {}, 4, "a literal cut short"},
      {from_hex("30 05 00 00  80"), codec_status::truncated, {}, 4, "a run missing its byte"},
      {from_hex("30 05 00 00  80 41"), codec_status::truncated, from_hex("41 41 41"), 6, "the size not reached"},
  };
  check_decode_cases(decode_gba_rl, cases);
}

// Past 65,536 declared bytes the first 65,536 are decoded and the decoder says
// output_full at the block that would pass them; a short span ends the same way.
TEST(GbaRl, DeclaredSizeEdges) {
  // 504 runs of 130 and one of 16 make 65,536 bytes; a 505th run of 130 passes them.
  const auto runs = [](std::size_t declared, bool longer) {
    // The header is built by hand because the encoder refuses inputs over 65,536 bytes, so it
    // could not declare these sizes.
    std::vector<std::uint8_t> stream = {0x30, static_cast<std::uint8_t>(declared),
                                        static_cast<std::uint8_t>(declared >> 8),
                                        static_cast<std::uint8_t>(declared >> 16)};
    for (int k = 0; k < 504; ++k) stream.insert(stream.end(), {0xff, 0x07});
    // The 504 runs make 65,520 bytes. 8d is 13 + 3 = 16 more, an exact fit; ff is 130 more, of
    // which only 16 have room.
    stream.insert(stream.end(), {static_cast<std::uint8_t>(longer ? 0xff : 0x8d), 0x07});
    return stream;
  };
  std::vector<std::uint8_t> plain(buffer_size, 0xee);
  const std::vector<std::uint8_t> whole = runs(buffer_size, false);
  EXPECT_EQ(to_hex(std::span(whole).first(4)), "30 00 00 01");
  const decode_result fits = decode_gba_rl(whole, plain);
  EXPECT_EQ(fits.status, codec_status::ok);
  EXPECT_EQ(fits.decoded_length, buffer_size);
  // The stream is 4 + 505 * 2 = 1014 bytes with no padding added, so the length must not be
  // rounded up to 1016.
  EXPECT_EQ(fits.stream_length, whole.size());
  // With 65,537 declared, the last run is one byte too many for the span even after it is cut to
  // the declared size; ffffff is the largest size the 3 bytes can hold.
  for (const std::size_t declared : {buffer_size + 1, std::size_t{0xffffff}}) {
    SCOPED_TRACE(declared);
    // The bytes decoded in the round before are also 07, so without this fill they could pass for
    // this round's output.
    std::fill(plain.begin(), plain.end(), 0xee);
    const std::vector<std::uint8_t> stream = runs(declared, true);
    const decode_result over = decode_gba_rl(stream, plain);
    EXPECT_EQ(over.status, codec_status::output_full);
    EXPECT_EQ(over.decoded_length, buffer_size);
    // The length stops before the last run although 16 of its bytes were written: unlike a
    // truncated block, one that overfills the output leaves its first bytes there.
    EXPECT_EQ(over.stream_length, 4u + 504 * 2);
    EXPECT_TRUE(std::all_of(plain.begin(), plain.end(), [](std::uint8_t byte) { return byte == 7; }));
    EXPECT_EQ(read_gba_header(stream)->declared_size, declared);
    EXPECT_EQ(read_gba_header(stream)->type, gba_rl_type);
  }
  std::vector<std::uint8_t> small(2, 0xee);
  // The literal of 1 fits, then the literal of 3 has room for one byte: 42 is written, and the
  // length stays at 4 + 2 = 6, where that second block starts.
  const decode_result cut = decode_gba_rl(from_hex("30 05 00 00  00 41  02 42 43 44"), small);
  EXPECT_EQ(cut.status, codec_status::output_full);
  EXPECT_EQ(cut.decoded_length, 2u);
  EXPECT_EQ(cut.stream_length, 6u);
  EXPECT_EQ(to_hex(small), "41 42");
}

TEST(GbaRl, EncoderStopsAtTheEndOfTheStreamSpan) {
  // This takes literals of 128 and 72, runs of 130 and 10, and a literal of 5: 4 + 129 + 73 + 2 +
  // 2 + 6 = 216 bytes, so the span's end falls at every place within both kinds of block.
  const std::vector<std::uint8_t> plain = concat({counting(200), bytes_of(140, 1), counting(5)});
  std::vector<std::uint8_t> full(gba_rl_max_stream_length);
  const encode_result whole = encode_gba_rl(plain, full, test::workspace());
  ASSERT_EQ(whole.status, codec_status::ok);
  for (std::size_t room = 0; room <= whole.stream_length; ++room) {
    // The 8 bytes of ee beyond the span stay inside the vector, so a write past the span shows up
    // as a changed byte.
    std::vector<std::uint8_t> stream(room + 8, 0xee);
    const encode_result encoded = encode_gba_rl(plain, std::span(stream).first(room), test::workspace());
    ASSERT_EQ(encoded.status, room < whole.stream_length ? codec_status::output_full : codec_status::ok)
        << "room " << room;
    for (std::size_t i = room; i < stream.size(); ++i) ASSERT_EQ(stream[i], 0xee) << "wrote past the span";
  }
}

TEST(GbaRl, LongestStreamAndRefusals) {
  // 65,536 bytes without runs: 512 literals of 128 after the header, the most any input takes.
  const std::vector<std::uint8_t> noise = counting(buffer_size);
  std::vector<std::uint8_t> stream(gba_rl_max_stream_length + 16);
  const encode_result encoded = encode_gba_rl(noise, stream, test::workspace());
  ASSERT_EQ(encoded.status, codec_status::ok);
  // 4 + 512 * 129 = 66,052 bytes, already a multiple of 4, so the limit is met exactly and one
  // byte less must fail.
  EXPECT_EQ(encoded.stream_length, gba_rl_max_stream_length);
  EXPECT_EQ(encode_gba_rl(noise, std::span(stream).first(gba_rl_max_stream_length - 1), test::workspace()).status,
            codec_status::output_full);
  // Zeros would take only 505 runs, about 1 KiB, so the refusal can come only from the input's
  // length and not from lack of room.
  const std::vector<std::uint8_t> too_long(buffer_size + 1, 0);
  EXPECT_EQ(encode_gba_rl(too_long, stream, test::workspace()).status, codec_status::input_too_long);
}

// The encoder writes the rules' stream on runs around both limits, long literal
// stretches and every corpus kind; each stream decodes back.
TEST(GbaRl, SameAsReference) {
  std::vector<std::vector<std::uint8_t>> inputs;
  // The upper lengths repeat the rest rule after two full runs: 261 and 262 leave a literal of 1
  // or 2, and 263 leaves a run of 3.
  for (const std::size_t run : {1, 2, 3, 4, 127, 128, 129, 130, 131, 132, 133, 259, 260, 261, 262, 263}) {
    inputs.push_back(concat({from_hex("01 02"), bytes_of(run, 9), from_hex("03")}));
    inputs.push_back(bytes_of(run, 0));
    inputs.push_back(concat({counting(run), bytes_of(3, 7), counting(run)}));
    // Two equal bytes do not end a literal, so the stretch is 2 * run + 2 bytes long; at 127 the
    // pair straddles the limit of 128, one byte in each literal.
    inputs.push_back(concat({counting(run), bytes_of(2, 7), counting(run)}));
  }
  for (const auto kind : test::all_corpus_kinds) {
    for (const std::size_t size : {0, 1, 2, 3, 4, 127, 128, 129, 130, 131, 1000, 20000, 65535, 65536}) {
      inputs.push_back(test::make_corpus(kind, size, 42));
    }
  }
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    const auto& input = inputs[index];
    SCOPED_TRACE("input " + std::to_string(index) + ", size " + std::to_string(input.size()));
    std::vector<std::uint8_t> stream(gba_rl_max_stream_length);
    const encode_result encoded = encode_gba_rl(input, stream, test::workspace());
    ASSERT_EQ(encoded.status, codec_status::ok);
    stream.resize(encoded.stream_length);
    // Comparing as hex makes a failure print both streams.
    ASSERT_EQ(to_hex(stream), to_hex(reference::gba_rl_encode(input)));
    std::vector<std::uint8_t> plain(buffer_size);
    const decode_result decoded = decode_gba_rl(stream, plain);
    ASSERT_EQ(decoded.status, codec_status::ok);
    EXPECT_EQ(decoded.stream_length, encoded.stream_length);
    // The length is asserted before the bytes are compared, since plain is a whole block and holds
    // zeros past the decoded part.
    ASSERT_EQ(decoded.decoded_length, input.size());
    EXPECT_TRUE(std::equal(input.begin(), input.end(), plain.begin()));
  }
}

}  // namespace
}  // namespace cartpack
