// rampart and gyruss: the worked cases, decode-only streams, malformed streams and
// seeded round trips.
#include <gtest/gtest.h>

#include "cartpack/codec.h"
#include "codecs/decode_cases.h"
#include "support/corpus.h"
#include "support/hex.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

using test::concat;
using test::from_hex;
using test::check_decode_cases;
using test::to_hex;

// Drives two run-length codecs, rampart and gyruss, through fixed streams, full buffers and
// generated inputs. Both streams are tokens closed by ff: a count below 80 with one value byte is
// a run, and 80 plus a count is followed by that many literal bytes. They part at two codes, 7f
// and 80, so most inputs are tried on both, while streams using those codes are checked per
// decoder. Pairing a decoder with its encoder lets one loop serve both formats.
struct codec_pair {
  const char* name;
  decoder_fn* decode;
  encoder_fn* encode;
};
constexpr codec_pair rampart{"rampart", decode_rampart, encode_rampart};
constexpr codec_pair gyruss{"gyruss", decode_gyruss, encode_gyruss};

using test::bytes_of;
using test::counting;

struct encode_case {
  // Points at one of the namespace-scope constants above, which outlive the table; the case owns
  // its byte vectors but not the codec.
  const codec_pair* codec;
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> stream;
  const char* shows;
};

// Encoding gives exactly this stream, and decoding it gives back the plain bytes with
// the same stream length.
TEST(RunLength, WorkedCases) {
  // Three equal bytes are the shortest run written, and the rest after a full run follows the same
  // rule. So 128 equal bytes are 127 + 1 in rampart, ending in a one-byte literal, and 126 + 2 in
  // gyruss, ending in a two-byte literal. For 300 the rests are 46 (2e) and 48 (30), long enough
  // to be runs.
  const std::vector<encode_case> cases = {
      {&rampart, {}, from_hex("ff"), "empty input is the end marker alone"},
      {&gyruss, {}, from_hex("ff"), "empty input is the end marker alone"},
      {&rampart, from_hex("41 42 42 42"), from_hex("81 41 03 42 ff"), "a literal, then a run of 3"},
      {&gyruss, from_hex("41 42 42 42"), from_hex("81 41 03 42 ff"), "a literal, then a run of 3"},
      {&rampart, from_hex("41 41"), from_hex("82 41 41 ff"), "a pair is never a run"},
      {&rampart, from_hex("01 01 02 02 02 02 03"), from_hex("82 01 01 04 02 81 03 ff"), "literals flushed before a run"},
      {&rampart, bytes_of(127, 5), from_hex("7f 05 ff"), "rampart's longest run is 127"},
      {&gyruss, bytes_of(127, 5), from_hex("7e 05 81 05 ff"), "gyruss's longest run is 126"},
      {&rampart, bytes_of(128, 5), from_hex("7f 05 81 05 ff"), "a rest of one is a literal"},
      {&gyruss, bytes_of(128, 5), from_hex("7e 05 82 05 05 ff"), "a rest of two is literals"},
      {&rampart, bytes_of(300, 5), from_hex("7f 05 7f 05 2e 05 ff"), "long stretches cut into longest runs"},
      {&gyruss, bytes_of(300, 5), from_hex("7e 05 7e 05 30 05 ff"), "long stretches cut into longest runs"},
      {&rampart, counting(127), concat({from_hex("fe"), counting(126), from_hex("81 7e ff")}),
       "literals cut at 126"},
      {&gyruss, counting(253),
       concat({from_hex("fe"), counting(126, 0), from_hex("fe"), counting(126, 126), from_hex("81 fc ff")}),
       "two full literal tokens and a remainder"},
  };
  for (const encode_case& c : cases) {
    SCOPED_TRACE(c.codec->name);
    // Each case goes in as a list of one, because the codec can change from one case to the next.
    test::check_encode_cases(c.codec->encode, c.codec->decode, {{c.plain, c.stream, c.shows}});
  }

}

// Streams the encoders never write, and streams that stop early.
TEST(RunLength, DecodeCases) {
  // The number in each row is the stream length the decoder must report. It includes the end
  // marker on success, but on truncation covers whole tokens only: 02 41 82 42 gives 2, since the
  // literal lacks its second byte and none of it is output.
  check_decode_cases(decode_rampart, {
      {from_hex("ff 41"), codec_status::ok, {}, 1, "nothing after the end marker is read"},
      {from_hex("00 41 ff"), codec_status::ok, {}, 3, "a run of 0 takes both bytes"},
      {concat({from_hex("80"), counting(256), from_hex("ff")}), codec_status::ok, counting(256), 258, "rampart 80 is a literal of 256"},
      {from_hex("7f 41 ff"), codec_status::ok, bytes_of(127, 0x41), 3, "rampart 7f is a run of 127"},
      {from_hex("02 41 82 42"), codec_status::truncated, from_hex("41 41"), 2, "a literal cut by the end of the stream"},
      {from_hex("02 41 05"), codec_status::truncated, from_hex("41 41"), 2, "a run missing its value"},
      {from_hex("02 41"), codec_status::truncated, from_hex("41 41"), 2, "no end marker"},
      {{}, codec_status::truncated, {}, 0, "an empty stream"},
      {concat({from_hex("80"), counting(255)}), codec_status::truncated, {}, 0, "the 256-byte literal one byte short"},
  });
  // The optional last number is the count of pointer codes expected. In 7f 01 ff 02 03 41 ff the
  // code takes 4 bytes, the run 2 and the marker 1, giving 7; a decoder that stopped at the first
  // ff would report 3.
  check_decode_cases(decode_gyruss, {
      {from_hex("00 41 ff"), codec_status::ok, {}, 3, "a run of 0 takes both bytes"},
      {from_hex("80 03 41 ff"), codec_status::ok, from_hex("41 41 41"), 4, "gyruss 80 is a literal of 0"},
      {from_hex("7f 01 ff 02 03 41 ff"), codec_status::ok, from_hex("41 41 41"), 7, "a pointer code passes over 3 bytes, an ff among them included", 1},
      {from_hex("7f 00 00 00 7f 00 00 00 ff"), codec_status::ok, {}, 9, "one count per pointer code", 2},
      {from_hex("7f 00 00"), codec_status::truncated, {}, 0, "a pointer code cut short"},
  });
}

TEST(RunLength, DecodeStopsAtTheEndOfTheOutput) {
  // 520 runs of 126 and one of 4 are 65,524 bytes; the next run of 13 would pass 65,536.
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < 520; ++i) stream.insert(stream.end(), {0x7e, 0x11});
  stream.insert(stream.end(), {0x04, 0x22, 0x0d, 0x33, 0xff});
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded = decode_gyruss(stream, plain);
  EXPECT_EQ(decoded.status, codec_status::output_full);
  // With 12 bytes of room left, the run of 13 is dropped whole instead of being cut to fit.
  EXPECT_EQ(decoded.decoded_length, 520u * 126 + 4);
  // The refused run is not counted as read either: 520 + 1 tokens of two bytes make 1,042.
  EXPECT_EQ(decoded.stream_length, 520u * 2 + 2);
  // One byte of room short for a literal, too.
  const std::vector<std::uint8_t> literal = from_hex("82 01 02 ff");
  std::vector<std::uint8_t> small(1);
  EXPECT_EQ(decode_rampart(literal, small).status, codec_status::output_full);
}

TEST(RunLength, EncoderStopsAtTheEndOfTheStreamSpan) {
  const std::vector<std::uint8_t> plain = counting(200);
  // 200 distinct bytes become literals of 126 and 74, so the stream is 127 + 75 + 1 = 203 bytes.
  // The loop's last room is therefore the first that suffices.
  for (std::size_t room = 0; room < 204; ++room) {
    // The 8 extra bytes lie outside the span given to the encoder and hold ee, so a write past the
    // span shows up as a changed byte.
    std::vector<std::uint8_t> stream(room + 8, 0xee);
    const encode_result encoded = encode_rampart(plain, std::span(stream).first(room), test::workspace());
    ASSERT_EQ(encoded.status, room < 203 ? codec_status::output_full : codec_status::ok) << "room " << room;
    for (std::size_t i = room; i < stream.size(); ++i) ASSERT_EQ(stream[i], 0xee) << "wrote past the span";
  }
  // 65,536 bytes without runs need 65,536 + 521 + 1 bytes: more than one block holds.
  std::vector<std::uint8_t> stream(buffer_size);
  const std::vector<std::uint8_t> noise = test::make_corpus(test::corpus_kind::random, buffer_size, 7);
  EXPECT_EQ(encode_gyruss(noise, stream, test::workspace()).status, codec_status::output_full);
}

// Runs around the cut points, long literal stretches and structured data round-trip
// under both formats with matching stream lengths.
TEST(RunLength, RoundTrips) {
  std::vector<test::round_trip_input> inputs;
  // These lengths surround one and two longest runs: 127 and 254 for rampart, 126 and 252 for
  // gyruss. Just above them the rest is 1, 2 or 3 bytes, which covers both literal and run
  // endings.
  for (const std::size_t run : {1, 2, 3, 4, 125, 126, 127, 128, 129, 252, 253, 254, 255, 256}) {
    const std::string length = std::to_string(run);
    inputs.push_back(
        {"a run of " + length + " between literals", concat({from_hex("01 02"), bytes_of(run, 9), from_hex("03")})});
    inputs.push_back({"a run of " + length + " alone", bytes_of(run, 0)});
    // No length here makes the first stretch end in 7, and the second starts at 0, so the middle
    // run stays exactly 3, the shortest that is coded as a run.
    inputs.push_back({"literal stretches of " + length + " around a short run",
                      concat({counting(run), bytes_of(3, 7), counting(run)})});
  }
  for (const auto kind : test::all_corpus_kinds) {
    // Even coded wholly as literals, 65,000 bytes need 65,000 + 516 + 1 = 65,517, which still fits
    // in 65,536.
    for (const std::size_t size : {0, 1, 2, 3, 126, 127, 1000, 20000, 65000}) {
      inputs.push_back({std::string(test::corpus_name(kind)) + ", seed 42", test::make_corpus(kind, size, 42)});
    }
  }
  for (const codec_pair* codec : {&rampart, &gyruss}) {
    SCOPED_TRACE(codec->name);
    test::check_round_trips(codec->encode, codec->decode, inputs);
  }
}

}  // namespace
}  // namespace cartpack
