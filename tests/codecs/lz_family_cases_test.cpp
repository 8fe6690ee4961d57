// The LZ family, one case table per member: each command, the long header at its bounds,
// the address forms, overlapping copies, the end marker and the tie order, as the encoder
// writes them; then the streams it never writes (undocumented commands, long headers for
// short counts) and every fault, as the decoder reads them. Streams are built by hand from
// the layouts in codecs/lz_family_table.h.
#include <gtest/gtest.h>

#include "codecs/lz_members.h"
#include "support/corpus.h"

namespace cartpack {
namespace {

using test::bytes_of;
using test::concat;
using test::decode_case;
using test::encode_case;
using test::from_hex;
using test::repeat;

// The literal rows in count_bounds hold only while these bytes contain no stretch that a fill or a
// copy writes more cheaply, since the streams they expect have nothing but literals in them.
// Another length or last argument needs that checked again.
std::vector<std::uint8_t> noise(std::size_t length) { return test::make_corpus(test::corpus_kind::random, length, 4); }

// 12 34 56 9a, then what each transform makes of it.
const std::vector<std::uint8_t> four = from_hex("12 34 56 9a");
// Each byte is mirrored in its place and the order of the bytes stays: 12 is 00010010, which
// becomes 01001000, or 48.
const std::vector<std::uint8_t> four_bits_reversed = from_hex("48 2c 6a 59");
// Only the order turns round, the bits stay. A backward copy therefore names the last byte of its
// source, the 9a, and walks down from there to the 12.
const std::vector<std::uint8_t> four_backwards = from_hex("9a 56 34 12");
// Each byte is xored with ff in its place: 12 becomes ed.
const std::vector<std::uint8_t> four_inverted = from_hex("ed cb a9 65");

// Rows every member writes alike: literals and byte fills at the long header's bounds.
std::vector<encode_case> count_bounds() {
  // One byte more than the 1024 a header can count, so the full vector forces a split and its
  // prefixes serve the other rows.
  const std::vector<std::uint8_t> bytes = noise(1025);
  const auto first = [&](std::size_t count) { return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)); };
  // The counts are stored less one, in five bits of a short header or ten of a long one: 1023 is
  // 3fe, so its fill starts e7 fe. A long header costs one byte more than a short one, so 33
  // literal bytes take 36 bytes with the end marker either way, while 65 take 68 with one long
  // header and 69 with three short ones. The fills use 7 and not 0 because lz3 has a cheaper
  // command for zeros, and the rows would no longer suit every member.
  return {
      {bytes_of(32, 7), from_hex("3f 07 ff"), "a fill of 32: the longest short header"},
      {bytes_of(33, 7), from_hex("e4 20 07 ff"), "a fill of 33: the long header, 111 001 00 then 20"},
      {bytes_of(1023, 7), from_hex("e7 fe 07 ff"), "a fill of 1023"},
      {bytes_of(1024, 7), from_hex("e7 ff 07 ff"), "a fill of 1024: the most one header counts"},
      {bytes_of(1025, 7), from_hex("00 07 e7 ff 07 ff"),
       "a fill of 1025 takes two chunks; of equal streams the one whose first chunk has the lower command"},
      {first(32), concat({from_hex("1f"), first(32), from_hex("ff")}), "a literal of 32"},
      {first(33), concat({from_hex("00"), first(1), from_hex("1f"), std::vector(bytes.begin() + 1, bytes.begin() + 33), from_hex("ff")}),
       "a literal of 33 costs as much as literals of 1 and 32, and those come first"},
      {first(64), concat({from_hex("1f"), first(32), from_hex("1f"), std::vector(bytes.begin() + 32, bytes.begin() + 64), from_hex("ff")}),
       "so does a literal of 64 and two of 32"},
      {first(65), concat({from_hex("e0 40"), first(65), from_hex("ff")}), "from 65 bytes on, one long literal is shortest"},
      {first(1024), concat({from_hex("e3 ff"), first(1024), from_hex("ff")}), "a literal of 1024"},
      {bytes, concat({from_hex("00"), first(1), from_hex("e3 ff"), std::vector(bytes.begin() + 1, bytes.end()), from_hex("ff")}),
       "a literal of 1025 splits where the first chunk is shortest"},
  };
}

// Rows every member reads alike.
std::vector<decode_case> common_faults() {
  // The number in a row is the stream position the decoder reports. On success it counts the bytes
  // read, end marker included; on a fault it is where the failing chunk's header starts, and the
  // output holds only what the chunks before it wrote. So 02 41 42, a literal of three with two
  // bytes present, gives no output and position 0. Only literals, byte fills and word fills appear
  // here, as the other commands differ between members.
  return {
      {from_hex("ff 41"), codec_status::ok, {}, 1, "the end marker alone; nothing after it is read"},
      {from_hex("e0 00 41 ff"), codec_status::ok, from_hex("41"), 4, "a long header may count a single byte"},
      {from_hex("e4 00 41 ff"), codec_status::ok, from_hex("41"), 4, "a long fill of one"},
      {{}, codec_status::truncated, {}, 0, "an empty stream"},
      {from_hex("00 41"), codec_status::truncated, from_hex("41"), 2, "a stream without its end marker"},
      {from_hex("02 41 42"), codec_status::truncated, {}, 0, "a literal cut short"},
      {from_hex("00 41 e0"), codec_status::truncated, from_hex("41"), 2, "a long header without its second byte"},
      {from_hex("00 41 20"), codec_status::truncated, from_hex("41"), 2, "a byte fill without its byte"},
      {from_hex("00 41 41 42"), codec_status::truncated, from_hex("41"), 2, "a word fill without its second byte"},
  };
}

// Runs one member's own rows together with the shared ones. Both tables are taken by value so that
// the shared rows can be appended to them; a row added to count_bounds or common_faults must
// therefore hold for all five members.
void check_member(std::string_view name, std::vector<encode_case> cases, std::vector<decode_case> faults) {
  const test::lz_codec& codec = test::lz_codec_named(name);
  const std::vector<encode_case> bounds = count_bounds();
  cases.insert(cases.end(), bounds.begin(), bounds.end());
  test::check_lz_encode_cases(codec, cases);
  const std::vector<decode_case> common = common_faults();
  faults.insert(faults.end(), common.begin(), common.end());
  test::check_decode_cases(codec.decode, faults);
}

// An lz2 copy names its source by a two-byte address counted from the start of the output, and
// that address must be below the number of bytes written so far. The source may still run into the
// copy's own output: 84 00 00 after three bytes copies five from address 0, and the last two it
// reads are ones it has just written. This works only if the bytes are copied one at a time, in
// order.
TEST(Lz2, Cases) {
  // In a long header the command sits in the three bits after the leading 111, so fc is command 7
  // with the top count bits zero. A short header cannot hold command 7, because its 111 already
  // marks the long form.
  check_member("lz2",
               {
                   {{}, from_hex("ff"), "an empty input is the end marker alone"},
                   {from_hex("41 5a 17"), from_hex("02 41 5a 17 ff"), "a literal: 000 00010, three bytes"},
                   {bytes_of(5, 7), from_hex("24 07 ff"), "a byte fill: 001 00100"},
                   {from_hex("41 42 41 42 41"), from_hex("44 41 42 ff"), "a word fill of an odd count ends with its first byte"},
                   {from_hex("fe ff 00 01"), from_hex("63 fe ff"), "an increasing fill wraps from ff to 00"},
                   {from_hex("99 41 5a 17 c3 41 5a 17 c3"), from_hex("04 99 41 5a 17 c3 83 00 01 ff"),
                    "a repeat's address, high byte first"},
                   {from_hex("41 17 5a 41 17 5a 41 17"), from_hex("02 41 17 5a 84 00 00 ff"),
                    "a repeat that runs into the bytes it writes repeats them"},
                   {concat({from_hex("99 41 5a 17 c3"), bytes_of(300, 0), from_hex("41 5a 17 c3")}),
                    from_hex("04 99 41 5a 17 c3 e5 2b 00 83 00 01 ff"), "a repeat from far back, after a long fill"},
                   {repeat(from_hex("41 42"), 1024), from_hex("eb ff 41 42 eb ff 41 42 ff"),
                    "word fills of 1024 bytes; a repeat of the same cost comes after the fill in the table"},
               },
               {
                   {from_hex("00 41 a2 00 00 ff"), codec_status::ok, bytes_of(4, 0x41), 6, "command 5 reads as the repeat"},
                   {from_hex("00 41 c2 00 00 ff"), codec_status::ok, bytes_of(4, 0x41), 6, "command 6 reads as the repeat"},
                   {from_hex("00 41 fc 02 00 00 ff"), codec_status::ok, bytes_of(4, 0x41), 7,
                    "long command 7 reads as the repeat"},
                   {from_hex("01 41 42 81 00 01 ff"), codec_status::ok, from_hex("41 42 42 42"), 7,
                    "a repeat from the byte before the output position"},
                   {from_hex("01 41 42 80 01 00 ff"), codec_status::bad_reference, from_hex("41 42"), 3,
                    "01 00 is address 256, past the output"},
                   {from_hex("00 41 82 00 01 ff"), codec_status::bad_reference, from_hex("41"), 2,
                    "a repeat from the output position itself"},
                   {from_hex("80 00 00 ff"), codec_status::bad_reference, {}, 0, "a repeat before any output"},
                   {from_hex("00 41 82 00"), codec_status::truncated, from_hex("41"), 2, "a repeat without its address's second byte"},
               });
}

// The rows follow those of lz2 except for the byte order of the address. The pair 80 01 00 and 80
// 00 01 tells the two apart: after two bytes of output lz1 accepts the first as address 1 and
// refuses the second as 256, and lz2 does the opposite.
TEST(Lz1, Cases) {
  // In the last fault row the low byte 01 alone already rules out any valid address, since only
  // one byte has been written. The status expected is still truncated: the argument must be
  // complete before its range is judged.
  check_member("lz1",
               {
                   {{}, from_hex("ff"), "an empty input is the end marker alone"},
                   {from_hex("41 5a 17"), from_hex("02 41 5a 17 ff"), "a literal"},
                   {bytes_of(5, 7), from_hex("24 07 ff"), "a byte fill"},
                   {from_hex("41 42 41 42 41"), from_hex("44 41 42 ff"), "a word fill of an odd count ends with its first byte"},
                   {from_hex("fe ff 00 01"), from_hex("63 fe ff"), "an increasing fill wraps from ff to 00"},
                   {from_hex("99 41 5a 17 c3 41 5a 17 c3"), from_hex("04 99 41 5a 17 c3 83 01 00 ff"),
                    "a repeat's address, low byte first"},
                   {from_hex("41 17 5a 41 17 5a 41 17"), from_hex("02 41 17 5a 84 00 00 ff"),
                    "a repeat that runs into the bytes it writes repeats them"},
                   {concat({from_hex("99 41 5a 17 c3"), bytes_of(300, 0), from_hex("41 5a 17 c3")}),
                    from_hex("04 99 41 5a 17 c3 e5 2b 00 83 01 00 ff"), "a repeat from far back, after a long fill"},
                   {repeat(from_hex("41 42"), 1024), from_hex("eb ff 41 42 eb ff 41 42 ff"), "word fills of 1024 bytes"},
               },
               {
                   {from_hex("00 41 a2 00 00 ff"), codec_status::ok, bytes_of(4, 0x41), 6, "command 5 reads as the repeat"},
                   {from_hex("00 41 c2 00 00 ff"), codec_status::ok, bytes_of(4, 0x41), 6, "command 6 reads as the repeat"},
                   {from_hex("00 41 fc 02 00 00 ff"), codec_status::ok, bytes_of(4, 0x41), 7,
                    "long command 7 reads as the repeat"},
                   {from_hex("01 41 42 80 01 00 ff"), codec_status::ok, from_hex("41 42 42"), 7, "01 00 is address 1"},
                   {from_hex("01 41 42 80 00 01 ff"), codec_status::bad_reference, from_hex("41 42"), 3,
                    "00 01 is address 256, past the output"},
                   {from_hex("80 00 00 ff"), codec_status::bad_reference, {}, 0, "a repeat before any output"},
                   {from_hex("00 41 82 01"), codec_status::truncated, from_hex("41"), 2, "a repeat without its address's second byte"},
               });
}

// The top bit of a copy's first argument byte chooses the form. Set, the other seven bits are the
// distance back less one, so 83 means 4 back and ff means 128. Clear, it begins a 15-bit address,
// high byte first, which is why nothing from 8000 on can be named that way. The repeat, the
// bit-reversed copy and the backward copy share both forms.
TEST(Lz3, Cases) {
  // 4 bytes at 7ff8, zeros, then the same 4 bytes: the first copy reaches back to them by
  // address; the same at 8000 cannot be reached, and the bytes come again as a literal.
  const std::vector<std::uint8_t> eight = from_hex("12 34 56 9a bc 7e 31 c5");
  // Each ef ff is a long zero fill of 1024, and 32 of them make 8000 bytes in hex.
  std::vector<std::uint8_t> zeros_to_8000;
  for (int k = 0; k < 32; ++k) zeros_to_8000.insert(zeros_to_8000.end(), {0xef, 0xff});
  // ef f7 fills 3f8 bytes, and 31 fills of 400 add 7c00, which gives 7ff8. The short fill comes
  // first because the shorter first chunk wins among equal streams; it cannot be shorter still, or
  // the rest would need one more chunk.
  std::vector<std::uint8_t> zeros_to_7ff8 = from_hex("ef f7");
  for (int k = 0; k < 31; ++k) zeros_to_7ff8.insert(zeros_to_7ff8.end(), {0xef, 0xff});
  // Two rows need tracing. For the run that reads the same backwards, ec 63 writes 100 zeros up to
  // position 105; f8 67 80 then copies 104 bytes from position 104 down to 1, which are the 100
  // zeros and 9a 56 34 12. That costs five bytes, as would a fill of 200 and a copy by address,
  // and the shorter first fill decides. For the copy from 7f30, the output stands at 8000 and 208
  // bytes back lie 200 zeros, then the eight bytes, so one chunk of four bytes replaces a fill and
  // a copy that take five.
  check_member(
      "lz3",
      {
          {{}, from_hex("ff"), "an empty input is the end marker alone"},
          {from_hex("41 5a 17"), from_hex("02 41 5a 17 ff"), "a literal"},
          {bytes_of(5, 7), from_hex("24 07 ff"), "a byte fill"},
          {bytes_of(5, 0), from_hex("64 ff"), "a zero fill: 011 00100, no argument"},
          {from_hex("41 42 41 42 41"), from_hex("44 41 42 ff"), "a word fill of an odd count ends with its first byte"},
          {from_hex("fe ff 00 01"), from_hex("03 fe ff 00 01 ff"), "no increasing fill: literals"},
          {from_hex("99 41 5a 17 c3 41 5a 17 c3"), from_hex("04 99 41 5a 17 c3 83 83 ff"),
           "a repeat from 4 back: one offset byte, 80 | 3"},
          {from_hex("41 17 5a 41 17 5a 41 17"), from_hex("02 41 17 5a 84 82 ff"),
           "a repeat that runs into the bytes it writes repeats them"},
          {concat({four, bytes_of(124, 0), four}), from_hex("03 12 34 56 9a ec 7b 83 ff ff"),
           "128 back: the farthest one offset byte reaches (ff)"},
          {concat({four, bytes_of(125, 0), four}), from_hex("03 12 34 56 9a ec 7c 83 00 00 ff"),
           "129 back: a two-byte address"},
          {concat({from_hex("99 41 5a 17 c3"), bytes_of(300, 0), from_hex("41 5a 17 c3")}),
           from_hex("04 99 41 5a 17 c3 ed 2b 83 00 01 ff"), "an address, high byte first, after a long zero fill"},
          {concat({four, four_bits_reversed}), from_hex("03 12 34 56 9a a3 83 ff"), "a bit-reversed copy from 4 back"},
          {concat({from_hex("99"), four, bytes_of(200, 0), four_bits_reversed}),
           from_hex("04 99 12 34 56 9a ec c7 a3 00 01 ff"), "a bit-reversed copy from an address"},
          {concat({four, four_backwards}), from_hex("03 12 34 56 9a c3 80 ff"),
           "a backward copy from 1 back reads 9a, 56, 34, 12"},
          {concat({from_hex("99"), four, bytes_of(200, 0), from_hex("55"), four_backwards}),
           from_hex("04 99 12 34 56 9a ec c7 00 55 c3 00 04 ff"), "a backward copy from address 4 down"},
          {concat({from_hex("99"), four, bytes_of(200, 0), four_backwards}), from_hex("04 99 12 34 56 9a ec 63 f8 67 80 ff"),
           "a run reads the same backwards: half of it, then a backward copy over the other half and on"},
          {repeat(from_hex("41 42"), 1024), from_hex("eb ff 41 42 f3 ff 81 ff"),
           "a word fill of 1024, then a repeat of 1024 from 2 back"},
          {concat({bytes_of(0x7ff8, 0), eight, bytes_of(200, 0), eight}),
           concat({zeros_to_7ff8, from_hex("07"), eight, from_hex("f0 cf 7f 30 ff")}),
           "a copy of 208 from 7f30 reads the zeros and the bytes after them"},
          {concat({bytes_of(0x7ff8, 0), eight, bytes_of(200, 7), eight}),
           concat({zeros_to_7ff8, from_hex("07"), eight, from_hex("e4 c7 07 87 7f f8 ff")}),
           "an address below 8000 is reached"},
          {concat({bytes_of(0x8000, 0), eight, bytes_of(200, 7), eight}),
           concat({zeros_to_8000, from_hex("07"), eight, from_hex("e4 c7 07 07"), eight, from_hex("ff")}),
           "an address of 8000 is not: two-byte addresses have 15 bits"},
      },
      {
          {from_hex("00 41 fc 02 80 ff"), codec_status::ok, bytes_of(4, 0x41), 6, "long command 7 reads as the repeat"},
          {from_hex("00 41 82 80 ff"), codec_status::ok, bytes_of(4, 0x41), 5, "a repeat from 1 back"},
          {from_hex("00 41 a2 80 ff"), codec_status::ok, from_hex("41 82 41 82"), 5,
           "a bit-reversed copy reads the bytes it wrote"},
          {from_hex("01 41 42 c1 80 ff"), codec_status::ok, from_hex("41 42 42 41"), 6, "a backward copy down to the start"},
          {from_hex("00 41 82 81 ff"), codec_status::bad_reference, from_hex("41"), 2, "2 back, before the start"},
          {from_hex("00 41 82 00 01 ff"), codec_status::bad_reference, from_hex("41"), 2,
           "an address at the output position"},
          {from_hex("01 41 42 c2 80 ff"), codec_status::bad_reference, from_hex("41 42"), 3,
           "a backward copy that would run before the start"},
          {from_hex("00 41 82"), codec_status::truncated, from_hex("41"), 2, "a repeat without its offset"},
          {from_hex("00 41 82 00"), codec_status::truncated, from_hex("41"), 2, "an address without its second byte"},
      });
}

// Here the command and not the argument chooses the form: 4 and 5 take an address, low byte first,
// while 6 and 7 take a one-byte distance; 5 and 7 invert what they copy. The distance is stored as
// it is, not less one as in lz3, so it reaches 255 and a stored 0 is a bad reference.
TEST(Lz5, Cases) {
  // 12 34, then each byte the inverse of the one two back.
  std::vector<std::uint8_t> inverting = from_hex("12 34");
  while (inverting.size() < 2 + 769) inverting.push_back(static_cast<std::uint8_t>(~inverting[inverting.size() - 2]));
  // The count includes the two literal bytes at the start, so an inverted copy of n bytes needs
  // first(2 + n). At most 771 bytes are there to take.
  const auto first = [&](std::size_t count) {
    return std::vector<std::uint8_t>(inverting.begin(), inverting.begin() + static_cast<std::ptrdiff_t>(count));
  };
  // Command 7 stops at 768 because its header is fc plus the top two count bits: 768 is stored as
  // 2ff and gives fe ff, but 769 is stored as 300 and would begin with ff. Command 5 takes over
  // with f7 00 and address 0, which is the same source, since the output stands at 2. In the row
  // with the inverted four, a3 01 00 and fc 03 04 both take three bytes, and the lower command
  // wins.
  check_member(
      "lz5",
      {
          {{}, from_hex("ff"), "an empty input is the end marker alone"},
          {from_hex("41 5a 17"), from_hex("02 41 5a 17 ff"), "a literal"},
          {bytes_of(5, 7), from_hex("24 07 ff"), "a byte fill"},
          {from_hex("41 42 41 42 41"), from_hex("44 41 42 ff"), "a word fill of an odd count ends with its first byte"},
          {from_hex("fe ff 00 01"), from_hex("63 fe ff"), "an increasing fill wraps from ff to 00"},
          {from_hex("99 41 5a 17 c3 41 5a 17 c3"), from_hex("04 99 41 5a 17 c3 c3 04 ff"),
           "a repeat from 4 back: command 6, the distance itself"},
          {from_hex("41 17 5a 41 17 5a 41 17"), from_hex("02 41 17 5a c4 03 ff"),
           "a repeat that runs into the bytes it writes repeats them"},
          {concat({four, bytes_of(251, 7), four}), from_hex("03 12 34 56 9a e4 fa 07 c3 ff ff"),
           "255 back: the farthest distance"},
          {concat({four, bytes_of(252, 7), four}), from_hex("03 12 34 56 9a e4 fb 07 83 00 00 ff"),
           "256 back: command 4, an address"},
          {concat({from_hex("99 41 5a 17 c3"), bytes_of(300, 0), from_hex("41 5a 17 c3")}),
           from_hex("04 99 41 5a 17 c3 e5 2b 00 83 01 00 ff"), "an address, low byte first"},
          {concat({from_hex("99"), four, four_inverted}), from_hex("04 99 12 34 56 9a a3 01 00 ff"),
           "an inverted copy from an address: command 5 before command 7 of the same size"},
          {first(42), from_hex("01 12 34 fc 27 02 ff"),
           "command 7, long header only: an inverted copy from 2 back that reads the bytes it wrote"},
          {first(2 + 768), from_hex("01 12 34 fe ff 02 ff"), "command 7 counts at most 768: fe ff"},
          {first(2 + 769), from_hex("01 12 34 f7 00 00 00 ff"),
           "769 would be ff, the end marker: command 5 with its address instead"},
          {repeat(from_hex("41 42"), 1024), from_hex("eb ff 41 42 fb ff 02 ff"),
           "a word fill of 1024, then a repeat of 1024 from 2 back"},
      },
      {
          {from_hex("00 41 c2 01 ff"), codec_status::ok, bytes_of(4, 0x41), 5, "a repeat from 1 back"},
          {from_hex("00 41 f8 02 01 ff"), codec_status::ok, bytes_of(4, 0x41), 6, "command 6 with a long header"},
          {from_hex("00 41 fc 02 01 ff"), codec_status::ok, from_hex("41 be 41 be"), 6,
           "command 7 inverts the bytes it wrote"},
          {from_hex("00 41 a2 00 00 ff"), codec_status::ok, from_hex("41 be 41 be"), 6, "command 5 does too"},
          {from_hex("00 41 c2 00 ff"), codec_status::bad_reference, from_hex("41"), 2,
           "distance 0 names the byte about to be written"},
          {from_hex("00 41 c2 02 ff"), codec_status::bad_reference, from_hex("41"), 2, "2 back, before the start"},
          {from_hex("00 41 82 01 00 ff"), codec_status::bad_reference, from_hex("41"), 2,
           "an address at the output position"},
          {from_hex("00 41 c2"), codec_status::truncated, from_hex("41"), 2, "a repeat without its distance"},
      });
}

// A hal word fill counts pairs, so it writes an even number of bytes, up to 2048. Copies take only
// a two-byte address, high byte first. For a backward copy that address is the highest byte read,
// so it must lie below the output position and the count may be at most the address plus one: c1
// 00 01 reads addresses 1 and 0, while c2 00 01 would need one more.
TEST(Hal, Cases) {
  // The two rows of 1025 pairs show that the tie order looks at the command before the length.
  // With 41 43 the odd pair is a literal, command 0, and goes first. With 41 42 it is the
  // increasing fill 61 41, one byte cheaper; placed before or after the word fill it gives seven
  // bytes, and the word fill leads because command 2 is lower than 3, although its chunk is far
  // longer.
  check_member(
      "hal",
      {
          {{}, from_hex("ff"), "an empty input is the end marker alone"},
          {from_hex("41 5a 17"), from_hex("02 41 5a 17 ff"), "a literal"},
          {bytes_of(5, 7), from_hex("24 07 ff"), "a byte fill"},
          {from_hex("41 42 41 42"), from_hex("41 41 42 ff"), "a word fill counts pairs: 010 00001, two pairs"},
          {from_hex("41 42 41 42 41"), from_hex("00 41 41 42 41 ff"),
           "an odd stretch needs a literal; of equal streams the literal first"},
          {from_hex("fe ff 00 01"), from_hex("63 fe ff"), "an increasing fill wraps from ff to 00"},
          {from_hex("99 41 5a 17 c3 41 5a 17 c3"), from_hex("04 99 41 5a 17 c3 83 00 01 ff"),
           "a repeat's address, high byte first"},
          {from_hex("41 17 5a 41 17 5a 41 17"), from_hex("02 41 17 5a 84 00 00 ff"),
           "a repeat that runs into the bytes it writes repeats them"},
          {concat({from_hex("99"), four, four_bits_reversed}), from_hex("04 99 12 34 56 9a a3 00 01 ff"),
           "a bit-reversed copy"},
          {concat({from_hex("99"), four, four_backwards}), from_hex("04 99 12 34 56 9a c3 00 04 ff"),
           "a backward copy from address 4 down"},
          {repeat(from_hex("41 43"), 1024), from_hex("eb ff 41 43 ff"), "a word fill of 1024 pairs: 2048 bytes"},
          {repeat(from_hex("41 43"), 1025), from_hex("01 41 43 eb ff 41 43 ff"),
           "1025 pairs take two chunks, the shorter first"},
          {repeat(from_hex("41 42"), 1025), from_hex("eb ff 41 42 61 41 ff"),
           "the last pair of these is an increasing fill, the cheapest end"},
      },
      {
          {from_hex("00 41 fc 02 00 00 ff"), codec_status::ok, bytes_of(4, 0x41), 7, "long command 7 reads as the repeat"},
          {from_hex("40 41 42 ff"), codec_status::ok, from_hex("41 42"), 4, "a word fill of one pair writes two bytes"},
          {from_hex("00 41 a2 00 00 ff"), codec_status::ok, from_hex("41 82 41 82"), 6,
           "a bit-reversed copy reads the bytes it wrote"},
          {from_hex("01 41 42 c1 00 01 ff"), codec_status::ok, from_hex("41 42 42 41"), 7, "a backward copy down to the start"},
          {from_hex("01 41 42 c2 00 01 ff"), codec_status::bad_reference, from_hex("41 42"), 3,
           "a backward copy that would run before the start"},
          {from_hex("00 41 c0 00 01 ff"), codec_status::bad_reference, from_hex("41"), 2,
           "a backward copy from the output position"},
          {from_hex("00 41 82 00 01 ff"), codec_status::bad_reference, from_hex("41"), 2,
           "a repeat from the output position"},
          {from_hex("00 41 a2 00"), codec_status::truncated, from_hex("41"), 2, "a copy without its address's second byte"},
      });
}

}  // namespace
}  // namespace cartpack
