// The words the tool and the Python module share: the command words, the sentences for a
// decode fault and an encode refusal in both number styles, and the check that a stream
// decodes back. The CLI and Python tests show them inside whole messages; these show
// each case and style side by side.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codecs/codec_words.h"
#include "support/hex.h"

namespace cartpack {
namespace {

// Checks the text of command words, decode faults and encode refusals, and the decode-back check,
// against literal expectations. The helper decode_fault writes a sentence into a fixed buffer,
// checks the closing zero and returns the text, so that a table row needs only a result, a place
// and two expected strings. Offsets and lengths are given once per row and expected in hexadecimal
// and in decimal. The rows build their results by hand; a real decoder, decode_rampart, comes in
// only with the last test.
std::string decode_fault(const decode_result& result, const decode_place& place, number_style style) {
  char text[256];
  const std::size_t length = write_decode_fault(text, result, place, style);
  EXPECT_EQ(text[length], '\0');
  return std::string(text, length);
}

// One set takes the decode and encode words of all formats, so a word shared by two formats, or by
// the two verbs, makes an insert fail.
TEST(CodecWords, EveryFormatHasTwoWordsOfItsOwn) {
  std::set<std::string> words;
  for (const codec_format& format : codec_formats()) {
    const command_word decode_word = make_command_word(command_verb::decode, format);
    const command_word encode_word = make_command_word(command_verb::encode, format);
    std::string decode = "decode";
    std::string encode = "encode";
    // The default format has the bare verb as its word; the others append an underscore and their
    // name, as in decode_gb.
    if (format.name != "default") {
      decode.append("_").append(format.name);
      encode.append("_").append(format.name);
    }
    EXPECT_EQ(decode_word.view(), decode);
    EXPECT_EQ(encode_word.view(), encode);
    EXPECT_EQ(decode_word.text[decode_word.length], '\0');
    EXPECT_TRUE(words.insert(std::string(decode_word.view())).second) << decode_word.view();
    EXPECT_TRUE(words.insert(std::string(encode_word.view())).second) << encode_word.view();
  }
  // The loop alone would also pass on a table without the default format, or on an empty one.
  EXPECT_TRUE(words.contains("decode"));
  EXPECT_TRUE(words.contains("encode"));
}

TEST(CodecWords, ADecodeFaultSaysWhereAndWhyInEitherStyle) {
  struct fault_case {
    decode_result result;
    decode_place place;
    const char* hexadecimal;
    const char* decimal;
    const char* what;
  };
  // A result holds status, decoded length and stream offset; a place begins with the stream's
  // start and the bytes available from there. The first row has offset 12 from start 1000 and 20
  // bytes available, hence a token at 1012 and an end at 1020, or 4114 and 4128 in decimal. In the
  // second row the offset equals the available length and both are a whole block, which brings the
  // sentence about bytes read instead of a token's address.
  const fault_case cases[] = {
      {{codec_status::truncated, 5, 0x12, 0}, {0x1000, 0x20, "image", "out.bin"},
       "the token at 1012 runs past the end of the image at 1020; out.bin holds the 5 bytes decoded before it",
       "the token at 4114 runs past the end of the image at 4128; out.bin holds the 5 bytes decoded before it",
       "a token cut by the end of what holds the stream, counted from where the stream starts"},
      {{codec_status::truncated, 0xfff0, buffer_size, 0}, {0, buffer_size, "data", "partial"},
       "the stream does not end within the 10000 bytes read; partial holds the fff0 bytes decoded before it",
       "the stream does not end within the 65536 bytes read; partial holds the 65520 bytes decoded before it",
       "a whole block given and no end in it"},
      {{codec_status::output_full, buffer_size, 0x30, 0}, {0, 0x40, "data", "partial"},
       "the token at 30 would take the decoded data past 10000 bytes; partial holds the 10000 bytes decoded before it",
       "the token at 48 would take the decoded data past 65536 bytes; partial holds the 65536 bytes decoded before it",
       "output past a block"},
      {{codec_status::bad_reference, 0x1f0, 0x200, 0}, {0x7fff0000, 0x10000, "image", "text.bin"},
       "the copy at 7fff0200 reaches before the start of the output; text.bin holds the 1f0 bytes decoded before it",
       "the copy at 2147418624 reaches before the start of the output; text.bin holds the 496 bytes decoded before "
       "it",
       "a copy before the start, at a high offset"},
      {{codec_status::bad_length, 0, 0, 0}, {0, 1, "data", "partial"},
       "the decoder stopped; partial holds the 0 bytes decoded before it",
       "the decoder stopped; partial holds the 0 bytes decoded before it", "a status no decoder returns"},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_fault(c.result, c.place, number_style::hexadecimal), c.hexadecimal);
    EXPECT_EQ(decode_fault(c.result, c.place, number_style::decimal), c.decimal);
  }
}

// The faults a GBA header causes name what the header holds.
TEST(CodecWords, AGbaHeaderFaultNamesTheTypeByteOrTheDeclaredSize) {
  // The rows below hold spans into these two vectors, so the vectors must outlive the table.
  const std::vector<std::uint8_t> rl_type = test::from_hex("3a 01 00 00 00 41");
  // After the type byte 10 come three size bytes, low byte first: 00 00 02 is 20000 hexadecimal,
  // or 131,072, twice a block.
  const std::vector<std::uint8_t> too_big = test::from_hex("10 00 00 02 00 41 42");
  struct header_case {
    decode_result result;
    std::string_view format;
    std::span<const std::uint8_t> stream;
    const char* hexadecimal;
    const char* decimal;
  };
  // The type byte stays hexadecimal in the decimal style too. In the last row the sentence gives
  // the declared size, and the offset 2004 does not appear in it.
  const header_case cases[] = {
      {{codec_status::bad_header, 0, 0, 0}, "gba_rl", rl_type,
       "not a GBA RL stream: type byte 3a; out.bin holds the 0 bytes decoded before it",
       "not a GBA RL stream: type byte 3a; out.bin holds the 0 bytes decoded before it"},
      {{codec_status::bad_header, 0, 0, 0}, "gba_lz77", rl_type,
       "not a GBA LZ77 stream: type byte 3a; out.bin holds the 0 bytes decoded before it",
       "not a GBA LZ77 stream: type byte 3a; out.bin holds the 0 bytes decoded before it"},
      {{codec_status::output_full, buffer_size, 0x2004, 0}, "gba_lz77", too_big,
       "the header declares 20000 bytes, past the 10000 a block holds; out.bin holds the 10000 bytes decoded before it",
       "the header declares 131072 bytes, past the 65536 a block holds; out.bin holds the 65536 bytes decoded before "
       "it"},
  };
  for (const header_case& c : cases) {
    SCOPED_TRACE(c.hexadecimal);
    const decode_place place{0x100, c.stream.size(), "image", "out.bin", max_stream_size, c.format, c.stream};
    EXPECT_EQ(decode_fault(c.result, place, number_style::hexadecimal), c.hexadecimal);
    EXPECT_EQ(decode_fault(c.result, place, number_style::decimal), c.decimal);
  }
  // Another format's output_full keeps its own words, whatever its first bytes.
  const decode_place other{0, too_big.size(), "data", "partial", buffer_size, "default", too_big};
  // The same bytes under the default format: the sentence now names the token's offset, 3, and no
  // declared size.
  EXPECT_EQ(decode_fault({codec_status::output_full, buffer_size, 3, 0}, other, number_style::hexadecimal),
            "the token at 3 would take the decoded data past 10000 bytes; partial holds the 10000 bytes decoded before it");
}

TEST(CodecWords, ASentenceTooLongForItsRoomIsCutAndEnded) {
  const decode_result result{codec_status::bad_reference, 1, 2, 0};
  const decode_place place{0, 3, "data", "partial"};
  // Room for 11 characters and the closing zero. The returned length counts what was written, not
  // the length of the whole sentence.
  char text[12];
  EXPECT_EQ(write_decode_fault(text, result, place, number_style::decimal), 11u);
  EXPECT_STREQ(text, "the copy at");
  // An empty span has no room even for the closing zero, so the length is 0.
  EXPECT_EQ(write_decode_fault(std::span<char>(), result, place, number_style::decimal), 0u);
}

TEST(CodecWords, AnEncodeRefusalNamesTheInputAndTheBound) {
  struct refusal_case {
    const char* format;
    codec_status status;
    std::size_t plain_length;
    const char* hexadecimal;
    const char* decimal;
  };
  // The bound is printed in the chosen style like the length, so 32 shows as 20 in hexadecimal.
  // 1f3 is 499, or 62 times 8 and 3 over. For oni2 the block size is the bound named once the
  // input is longer than a block; 8000 is past only the format's own 7fff.
  const refusal_case cases[] = {
      {"sprite", codec_status::bad_length, 0x1f3, "tiles.bin is 1f3 bytes, not a multiple of 8",
       "tiles.bin is 499 bytes, not a multiple of 8"},
      {"nametable", codec_status::bad_length, 0x21, "tiles.bin is 21 bytes, not a multiple of 20",
       "tiles.bin is 33 bytes, not a multiple of 32"},
      {"oni2", codec_status::input_too_long, 0x8000,
       "tiles.bin is 8000 bytes, more than the 7fff the oni2 format can count",
       "tiles.bin is 32768 bytes, more than the 32767 the oni2 format can count"},
      {"oni2", codec_status::input_too_long, buffer_size + 1,
       "tiles.bin is longer than 10000 bytes, the most one block holds",
       "tiles.bin is longer than 65536 bytes, the most one block holds"},
      {"gb", codec_status::output_full, 0x8000, "the stream for tiles.bin would pass 10000 bytes, the most one block holds",
       "the stream for tiles.bin would pass 65536 bytes, the most one block holds"},
      {"gb", codec_status::truncated, 4, "internal error: the encoder stopped on tiles.bin",
       "internal error: the encoder stopped on tiles.bin"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.hexadecimal);
    const codec_format* const format = find_format(c.format);
    // Ends the test on an unknown name, since format is dereferenced below.
    ASSERT_NE(format, nullptr);
    char text[256];
    std::size_t length = write_encode_refusal(text, c.status, *format, "tiles.bin", c.plain_length,
                                              number_style::hexadecimal);
    EXPECT_EQ(std::string(text, length), c.hexadecimal);
    length = write_encode_refusal(text, c.status, *format, "tiles.bin", c.plain_length, number_style::decimal);
    EXPECT_EQ(std::string(text, length), c.decimal);
  }
  char text[256];
  const std::size_t length = write_not_decoded_back(text, "plain");
  EXPECT_EQ(std::string(text, length), "internal error: the encoded stream does not decode back to plain");
}

TEST(CodecWords, AStreamDecodesBackOnlyWhenItGivesThePlainBytesAndEndsWhereItSays) {
  struct back_case {
    const char* plain;
    const char* stream;
    bool decodes_back;
    const char* what;
  };
  // The stream 81 41 ff gives the one byte 41 and ends after its third byte. The plain bytes need
  // only be the start of what comes back, so empty plain bytes pass; the stream must be used up,
  // so a fourth byte fails.
  const back_case cases[] = {
      {"41", "81 41 ff", true, "the stream and its plain bytes"},
      {"", "81 41 ff", true, "more than the plain bytes, as a format that pads gives"},
      {"42", "81 41 ff", false, "other bytes"},
      {"41 41", "81 41 ff", false, "fewer bytes"},
      {"41", "81 41 ff 00", false, "the stream ends before its last byte"},
      {"41", "81 41", false, "a stream without its end"},
  };
  std::vector<std::uint8_t> check(buffer_size);
  for (const back_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decodes_back(decode_rampart, test::from_hex(c.plain), test::from_hex(c.stream), check), c.decodes_back);
  }
}

}  // namespace
}  // namespace cartpack
