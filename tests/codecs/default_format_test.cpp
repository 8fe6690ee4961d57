// The default format: the worked cases, decode-only and malformed streams, and the
// encoder against the plain exhaustive search on a seeded corpus, with each of its indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cartpack/codec.h"
#include "codecs/default_format.h"
#include "codecs/match_index_name.h"
#include "reference/default_reference.h"
#include "support/corpus.h"
#include "support/hex.h"
#include "codecs/decode_cases.h"
#include "support/workspace.h"

namespace cartpack {
namespace {

using test::concat;
using test::from_hex;
using test::check_decode_cases;
using test::bytes_of;
using test::counting;
using test::decode_case;
using test::encode_case;
using test::to_hex;

using test::all_indexes;
using test::index_name;

// Holds the default format to exact bytes: the encoder must write the very stream the exhaustive
// reference search writes, whichever index finds its matches. Short tables of worked streams pin
// down the tokens for encoder and decoder; other tests walk the ends of the stream and output
// spans, and reuse workspaces filled by earlier calls. The helper encode runs one index and
// returns the stream, and expect_as_reference compares such streams with the reference on seeded
// inputs, then decodes the result back.
std::vector<std::uint8_t> repeated(std::string_view hex, std::size_t count) { return test::repeat(from_hex(hex), count); }

// The stream of an encode, or an empty vector with the status when it failed.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> plain, match_index index,
                                 codec_status* status = nullptr) {
  std::vector<std::uint8_t> stream(buffer_size);
  const encode_result encoded = encode_default_with(plain, stream, test::workspace(), index);
  // Set before the early return, so a caller can read the failure. An empty vector means failure
  // alone, since a good stream has at least its end marker.
  if (status != nullptr) *status = encoded.status;
  if (encoded.status != codec_status::ok) return {};
  stream.resize(encoded.stream_length);
  return stream;
}

// Encoding gives exactly this stream under every index and under the plain search, and
// decoding it gives back the plain bytes with the same stream length.
TEST(DefaultFormat, WorkedCases) {
  // Two bytes that differ from the bytes put between them: x keeps a run from starting at address
  // 0, and y keeps it clear of the input's last byte, which a run never takes in.
  const auto x = from_hex("58");
  const auto y = from_hex("59");
  // The control byte holds a mode and the count's two high bits. In 86 00 the mode is 1, a
  // two-byte pattern, and the count 200 hexadecimal, so 512 repetitions cover 1,024 bytes. In 8a
  // 0c the mode is 2, four bytes, and the count 20c, so 524 repetitions cover 2,096 of 2,100 bytes
  // and four literals are left. In ff ff 00 00 the mode is 31, a copy of 1023 from address 0.
  const std::vector<encode_case> cases = {
      {{}, from_hex("00"), "the end marker alone"},
      {from_hex("41"), from_hex("01 41 00"), "a literal token of one byte"},
      {bytes_of(4, 0x41), from_hex("04 41 41 41 41 00"), "the last byte never belongs to a run: four literals"},
      {from_hex("41 41 41 41 42"), from_hex("80 04 41 01 42 00"), "four equal bytes before another: a run"},
      {bytes_of(5, 0x41), from_hex("80 04 41 01 41 00"), "a run of 4, then the last byte as a literal"},
      {bytes_of(6, 0x41), from_hex("01 41 fc 05 00 00 00"),
       "the lookahead (5) ties with the run (5) and wins; then an overlapping copy"},
      {concat({x, bytes_of(4, 0x41), y}), from_hex("01 58 80 04 41 01 59 00"), "a run of 4 inside the data"},
      {concat({x, bytes_of(3, 0x41), y}), from_hex("05 58 41 41 41 59 00"), "a run of 3 is not taken"},
      {concat({x, bytes_of(1023, 0x41), y}), from_hex("01 58 83 ff 41 01 59 00"), "the longest run token"},
      {concat({x, bytes_of(1024, 0x41), y}), from_hex("01 58 86 00 41 41 01 59 00"),
       "512 two-byte repetitions cover more than the run's 1023"},
      {bytes_of(2100, 0x41), from_hex("8a 0c 41 41 41 41 04 41 41 41 41 00"),
       "the four-byte pattern (2,096) beats the two-byte one, capped at 2,046"},
      {concat({x, repeated("41 42", 5), y}), from_hex("01 58 84 05 41 42 01 59 00"), "a two-byte pattern token"},
      {concat({x, repeated("41 42", 4), y}), from_hex("03 58 41 42 fc 06 01 00 01 59 00"),
       "four repetitions are too few: an overlapping copy"},
      {concat({x, repeated("41 42 43 44", 7), y}), from_hex("01 58 88 07 41 42 43 44 01 59 00"),
       "a four-byte pattern token"},
      {concat({x, repeated("41 42 43 44", 6), y}), from_hex("05 58 41 42 43 44 fc 14 01 00 01 59 00"),
       "six repetitions are too few: a copy of 20"},
      {from_hex("41 42 43 44 45 78 41 42 43 44 45 79 41 42 43 44 45 7a"),
       from_hex("06 41 42 43 44 45 78 fc 05 00 00 01 79 fc 05 00 00 01 7a 00"), "the lowest start wins a tie"},
      {from_hex("41 42 43 44 45 78 42 43 44 45 46 47 79 41 42 43 44 45 46 47"),
       from_hex("0e 41 42 43 44 45 78 42 43 44 45 46 47 79 41 fc 06 06 00 00"),
       "a longer match one byte on holds back the copy at p"},
      {counting(127), concat({from_hex("7f"), counting(127), from_hex("00")}), "127 literals fill one token"},
      {counting(128), concat({from_hex("7f"), counting(127), from_hex("01 7f 00")}),
       "a literal token holds at most 127 bytes"},
      {concat({counting(200), counting(200)}), concat({from_hex("7f"), counting(127), from_hex("49"),
                                                       counting(73, 127), from_hex("fc c8 00 00 00")}),
       "a copy of 200 from address 0, the literals before it cut at 127"},
      {concat({counting(256), counting(256), counting(256), counting(256), counting(256)}),
       concat({from_hex("7f"), counting(127), from_hex("7f"), counting(127, 127), from_hex("02 fe ff"),
               from_hex("ff ff 00 00 01 ff 00")}),
       "a copy is capped at 1023; a last byte alone is a literal"},
      {concat({x, bytes_of(1024, 0x41), bytes_of(1026, 0x42)}),
       from_hex("01 58 86 00 41 41 86 00 42 42 02 42 42 00"),
       "a two-byte pattern counts no repetition past index n - 2"},
  };
  // Covers the encoder without a chosen index, and the decoder; the loop below adds the plain
  // search and each index by name.
  test::check_encode_cases(encode_default, decode_default, cases);
  for (const encode_case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(to_hex(test::encode_default_reference(c.plain)), to_hex(c.stream)) << "plain search";
    for (const auto index : all_indexes) {
      EXPECT_EQ(to_hex(encode(c.plain, index)), to_hex(c.stream)) << index_name(index);
    }
  }

}

// Streams the encoder never writes, and streams that stop early.
TEST(DefaultFormat, DecodeCases) {
  // For a failure the stream length is the offset of the token that could not be finished: in 01
  // 41 03 42 43 the literal of 3 at offset 2 lacks a byte, so the decoder reports 2 and keeps the
  // one byte 41. For a good stream it counts the end marker, as in f8 02, where 2 token bytes, 60
  // pattern bytes and the marker make 63.
  const std::vector<decode_case> cases = {
      {from_hex("00 41"), codec_status::ok, {}, 1, "nothing after the end marker is read"},
      {from_hex("03 41 42 43 00"), codec_status::ok, from_hex("41 42 43"), 5, "the stream length counts the marker"},
      {from_hex("8c 02 41 42 43 44 45 46 00"), codec_status::ok, repeated("41 42 43 44 45 46", 2), 9,
       "a pattern of three words"},
      {concat({from_hex("f8 02"), counting(60), from_hex("00")}), codec_status::ok,
       concat({counting(60), counting(60)}), 63, "a pattern of thirty words, the longest mode"},
      {from_hex("80 00 41 01 41 00"), codec_status::ok, from_hex("41"), 6, "a run of count 0 takes its 3 bytes"},
      {from_hex("fc 00 00 00 01 41 00"), codec_status::ok, from_hex("41"), 7, "a copy of count 0 takes its 4 bytes"},
      {from_hex("84 00 01 41 00"), codec_status::ok, {}, 5,
       "a pattern of count 0 passes over its pattern bytes: 01 41 is not a literal"},
      {from_hex("88 00 7f 7f 7f 7f 00"), codec_status::ok, {}, 7, "likewise for two words"},
      {from_hex("04 41 42 43 44 fc 03 01 00 00"), codec_status::ok, from_hex("41 42 43 44 42 43 44"), 10,
       "the address 01 00 is 1"},
      {from_hex("01 41 fc 05 00 00 00"), codec_status::ok, bytes_of(6, 0x41), 7,
       "an overlapping copy repeats what it has just written"},
      {from_hex("02 41 42 fc 07 00 00 00"), codec_status::ok, from_hex("41 42 41 42 41 42 41 42 41"), 8,
       "an overlap of two bytes"},
      {from_hex("83 ff 41 00"), codec_status::ok, bytes_of(1023, 0x41), 4, "count bits 9 and 8 from the control byte"},
      {from_hex("87 e8 41 41 00"), codec_status::ok, bytes_of(2000, 0x41), 5, "1000 repetitions of a pattern"},
      {from_hex("02 41 42 fc 03 02 00 00"), codec_status::ok, from_hex("41 42 00 00 00"), 8,
       "a copy from the output index reads bytes not yet written: zeros"},
      {from_hex("01 41 fc 04 ff ff 00"), codec_status::ok, from_hex("41 00 00 00 00"), 7,
       "a copy from far past the output reads zeros and stays in the buffer"},
      {{}, codec_status::truncated, {}, 0, "an empty stream"},
      {from_hex("02 41 42"), codec_status::truncated, from_hex("41 42"), 3, "no end marker"},
      {from_hex("01 41 03 42 43"), codec_status::truncated, from_hex("41"), 2, "a literal cut short"},
      {from_hex("01 41 80"), codec_status::truncated, from_hex("41"), 2, "a token missing its count"},
      {from_hex("01 41 80 05"), codec_status::truncated, from_hex("41"), 2, "a run missing its value"},
      {from_hex("01 41 88 02 41 42 43"), codec_status::truncated, from_hex("41"), 2, "a pattern one byte short"},
      {from_hex("01 41 84 00 41"), codec_status::truncated, from_hex("41"), 2,
       "a pattern of count 0 still needs its pattern bytes"},
      {from_hex("01 41 fc 05 00"), codec_status::truncated, from_hex("41"), 2, "a copy missing its address high byte"},
  };
  check_decode_cases(decode_default, cases);
}

TEST(DefaultFormat, AddressIsLittleEndian) {
  // 0x237 counting bytes, then a copy of 3 from 0x234.
  auto stream = concat({from_hex("7f"), counting(127), from_hex("7f"), counting(127, 127), from_hex("7f"),
                        counting(127, 254), from_hex("7f"), counting(127, 381), from_hex("3b"), counting(59, 508),
                        from_hex("fc 03 34 02 00")});
  std::vector<std::uint8_t> plain(buffer_size);
  const decode_result decoded = decode_default(stream, plain);
  ASSERT_EQ(decoded.status, codec_status::ok);
  ASSERT_EQ(decoded.decoded_length, 0x23au);
  // counting makes each byte the low byte of its own address, so address 234 holds 34. Taken high
  // byte first the address would be 3402, past the output, and give zeros.
  EXPECT_EQ(to_hex(std::span(plain).subspan(0x237, 3)), "34 35 36");
}

TEST(DefaultFormat, DecodeStopsAtTheEndOfTheOutput) {
  // 64 runs of 1023 are 65,472 bytes; 64 more fit exactly, 65 do not.
  std::vector<std::uint8_t> stream;
  // 83 ff 11 is a run of 1023 bytes of 11 in three stream bytes, which brings the output near its
  // end cheaply.
  for (int i = 0; i < 64; ++i) stream.insert(stream.end(), {0x83, 0xff, 0x11});
  // Puts the shared runs before a tail; each tail then starts with exactly 64 bytes of output
  // left.
  const auto ending = [&](std::vector<std::uint8_t> tail) { return concat({stream, tail}); };
  // 40 hexadecimal is the 64 that fits and 41 the first that does not. A refused token leaves the
  // decoded length at 65,472, with no part of it counted. In the pattern row, 84 20 writes 32
  // pairs and fills the block, so the next pattern of one pair is refused at 65,536. The rows with
  // bytes missing end as truncated, though their output would have fitted.
  const struct {
    std::vector<std::uint8_t> stream;
    codec_status status;
    std::size_t decoded_length;
    const char* shows;
  } cases[] = {
      {ending(from_hex("80 40 22 00")), codec_status::ok, buffer_size, "a run that ends exactly at 65,536"},
      {ending(from_hex("80 41 22 00")), codec_status::output_full, 65472, "a run one byte over"},
      {ending(from_hex("40")), codec_status::truncated, 65472, "a literal of 64 with nothing after it"},
      {ending(concat({from_hex("41"), counting(65), from_hex("00")})), codec_status::output_full, 65472,
       "a literal one byte over"},
      {ending(from_hex("fc 41 00 00 00")), codec_status::output_full, 65472, "a copy one byte over"},
      {ending(from_hex("fc 40 ff ff 00")), codec_status::ok, buffer_size,
       "a copy whose source range passes 65,536 while its output fits: zeros"},
      {ending(from_hex("fc 40 c0 ff 00")), codec_status::ok, buffer_size, "a copy from just behind the output index"},
      {ending(from_hex("84 20 01 02 84 01 01 02 00")), codec_status::output_full, buffer_size,
       "a pattern that fills the output, then one more"},
      {ending(concat({from_hex("f8 01"), counting(59)})), codec_status::truncated, 65472,
       "a pattern of thirty words cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    // The 16 bytes of ee lie after the span handed to the decoder, so that a write past its end,
    // as by a block copy, is seen.
    std::vector<std::uint8_t> plain(buffer_size + 16, 0xee);
    const decode_result decoded = decode_default(c.stream, std::span(plain).first(buffer_size));
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.decoded_length, c.decoded_length);
    for (std::size_t i = buffer_size; i < plain.size(); ++i) ASSERT_EQ(plain[i], 0xee) << "wrote past the span";
  }
}

TEST(DefaultFormat, EncoderStopsAtTheEndOfTheStreamSpan) {
  // Two equal stretches with a run between them, so tokens of more than one kind meet the end of
  // the span as the room grows.
  const std::vector<std::uint8_t> plain = concat({counting(200), bytes_of(50, 7), counting(200)});
  const std::vector<std::uint8_t> whole = test::encode_default_reference(plain);
  // From no room to just enough: every length short of the whole stream must end as output_full,
  // and the exact length as ok.
  for (std::size_t room = 0; room <= whole.size(); ++room) {
    std::vector<std::uint8_t> stream(room + 8, 0xee);
    const encode_result encoded = encode_default(plain, std::span(stream).first(room), test::workspace());
    ASSERT_EQ(encoded.status, room < whole.size() ? codec_status::output_full : codec_status::ok) << "room " << room;
    for (std::size_t i = room; i < stream.size(); ++i) ASSERT_EQ(stream[i], 0xee) << "wrote past the span";
  }
  // 65,023 bytes of noise are the most that always fit; 65,024 and more do not.
  const std::vector<std::uint8_t> noise = test::make_corpus(test::corpus_kind::random, buffer_size, 7);
  std::vector<std::uint8_t> stream(buffer_size);
  for (const auto& [length, status] : {std::pair{std::size_t{65023}, codec_status::ok},
                                       std::pair{std::size_t{65024}, codec_status::output_full},
                                       std::pair{buffer_size, codec_status::output_full}}) {
    const encode_result encoded = encode_default(std::span(noise).first(length), stream, test::workspace());
    EXPECT_EQ(encoded.status, status) << "length " << length;
    if (status == codec_status::ok) {
      // Noise gives only literal tokens of up to 127 bytes: 65,023 bytes need 512 control bytes,
      // and with the end marker the stream is 65,536 long, a full block. One byte more still needs
      // 512 tokens, but the stream would be 65,537.
      EXPECT_EQ(encoded.stream_length, length + 512 + 1);
    }
  }
  // Zeros would pack into a short stream, so the refusal here can come only from the plain length.
  const std::vector<std::uint8_t> too_long(buffer_size + 1, 0);
  EXPECT_EQ(encode_default(too_long, stream, test::workspace()).status, codec_status::input_too_long);
}

// A workspace gives the same stream whatever it held: nothing yet (its tables never
// cleared), or another encoder's tables.
TEST(DefaultFormat, AnyWorkspaceGivesTheSameStream) {
  const std::vector<std::uint8_t> plain = test::make_corpus(test::corpus_kind::text, 20000, 7);
  const std::vector<std::uint8_t> fresh = encode(plain, match_index::adaptive);
  const std::unique_ptr<encoder_workspace> work = make_encoder_workspace();
  ASSERT_NE(work, nullptr);
  // A known filling stands for memory that was never cleared; an encoder that relied on zeros in
  // its tables would follow these bytes instead.
  std::memset(work->tables, 0xa5, sizeof work->tables);
  std::vector<std::uint8_t> stream(buffer_size);
  // Uses the same workspace and stream buffer on each call and copies the stream out, since the
  // next encoder overwrites the buffer.
  const auto encoded = [&] {
    const encode_result result = encode_default(plain, stream, *work);
    return std::vector<std::uint8_t>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(result.stream_length));
  };
  EXPECT_EQ(encoded(), fresh) << "tables never cleared";
  // Each encoder leaves its own tables in the workspace just before the default one runs again;
  // their streams are not looked at.
  for (encoder_fn* other : {encode_gb, encode_gb_optimal, encode_rampart_optimal, encode_default_optimal}) {
    other(plain, stream, *work);
    EXPECT_EQ(encoded(), fresh) << "after another encoder";
  }
}

// One call never sees what an earlier one left in the index tables.
TEST(DefaultFormat, SameInputSameStream) {
  const std::vector<std::uint8_t> small = test::make_corpus(test::corpus_kind::text, 3000, 5);
  const std::vector<std::uint8_t> fresh = encode(small, match_index::adaptive);
  for (const auto kind : {test::corpus_kind::two_letter, test::corpus_kind::zeros, test::corpus_kind::period_1000}) {
    const std::vector<std::uint8_t> big = test::make_corpus(kind, 60000, 6);
    // Run only for the tables it leaves behind, those of an input twenty times as long; the stream
    // is dropped.
    encode(big, match_index::adaptive);
    EXPECT_EQ(encode(small, match_index::adaptive), fresh) << test::corpus_name(kind);
    EXPECT_EQ(encode(small, match_index::suffix_array), fresh) << test::corpus_name(kind);
  }
  // Whatever follows the plain bytes in the caller's buffer plays no part.
  for (const int after : {0x00, 0x41, 0xff}) {
    // The span passed below ends at small.size(), with 5000 bytes of one value right behind it. An
    // index or match that read on past the end would find different bytes for each value and could
    // change the stream.
    const std::vector<std::uint8_t> buffer = concat({small, bytes_of(5000, static_cast<std::uint8_t>(after))});
    for (const auto index : all_indexes) {
      EXPECT_EQ(encode(std::span(buffer).first(small.size()), index), fresh) << index_name(index);
    }
  }
}

// Byte for byte the stream of the plain search, with every index; and it decodes back.
void expect_as_reference(std::span<const std::uint8_t> plain, const std::string& what,
                         std::initializer_list<match_index> indexes) {
  SCOPED_TRACE(what);
  const std::vector<std::uint8_t> expected = test::encode_default_reference(plain);
  for (const auto index : indexes) {
    codec_status status = codec_status::ok;
    const std::vector<std::uint8_t> stream = encode(plain, index, &status);
    // The reference can write more than a block; the encoder cannot, so there it must say
    // output_full and has no stream to compare.
    if (expected.size() > buffer_size) {
      EXPECT_EQ(status, codec_status::output_full) << index_name(index);
      continue;
    }
    ASSERT_EQ(status, codec_status::ok) << index_name(index);
    ASSERT_EQ(stream, expected) << index_name(index) << ": first difference at "
                                << std::mismatch(stream.begin(), stream.end(), expected.begin(), expected.end())
                                           .first -
                                       stream.begin();
  }
  if (expected.size() > buffer_size) return;
  // One decode stands for all the indexes, as their streams were found equal to expected above.
  std::vector<std::uint8_t> decoded(buffer_size);
  const decode_result result = decode_default(expected, decoded);
  ASSERT_EQ(result.status, codec_status::ok);
  ASSERT_EQ(result.stream_length, expected.size());
  ASSERT_EQ(result.decoded_length, plain.size());
  ASSERT_TRUE(std::equal(plain.begin(), plain.end(), decoded.begin()));
}

// Every kind at the sizes around the format's limits. The plain search costs the square of
// the length, so the long sizes run on the kinds where it finds long copies at once.
TEST(DefaultFormat, SameAsPlainSearchAtTheLimits) {
  // Sizes on both sides of the token limits: 127 for a literal, 1023 for a run or copy, 2,046 for
  // a two-byte pattern (1023 times 2) and 4,092 for a four-byte one. The smallest sizes include
  // the empty input and those too short for a run.
  constexpr std::size_t small_sizes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 127, 128, 129, 1023, 1024, 1025, 2046, 2047, 4092, 4093};
  for (const auto kind : test::all_corpus_kinds) {
    for (const std::size_t size : small_sizes) {
      // Changes with the size and is put in the trace text, so one failing input can be made again
      // alone.
      const std::uint64_t seed = size + 11;
      expect_as_reference(test::make_corpus(kind, size, seed),
                          std::string(test::corpus_name(kind)) + " size " + std::to_string(size) + " seed " +
                              std::to_string(seed),
                          {match_index::adaptive, match_index::candidate_lists,
                           match_index::suffix_array});
    }
  }
  for (const auto kind : {test::corpus_kind::zeros, test::corpus_kind::period_1500}) {
    // 65,023 is the longest input that fits a block even as literals alone, and buffer_size the
    // longest the encoder takes.
    for (const std::size_t size : {std::size_t{65023}, std::size_t{65024}, buffer_size}) {
      expect_as_reference(test::make_corpus(kind, size, 3),
                          std::string(test::corpus_name(kind)) + " size " + std::to_string(size) + " seed 3",
                          {match_index::adaptive, match_index::candidate_lists,
                           match_index::suffix_array});
    }
  }
}

// Whole blocks of the kinds with many short repeats, where the adaptive search moves
// from the candidate lists to the suffix array partway.
TEST(DefaultFormat, SameAsPlainSearchOnLongInputs) {
  for (const auto kind : {test::corpus_kind::two_letter, test::corpus_kind::text, test::corpus_kind::tiles,
                          test::corpus_kind::tilemap, test::corpus_kind::period_1000}) {
    // candidate_lists by itself is left out; the adaptive search, which starts on those lists, is
    // checked here.
    expect_as_reference(test::make_corpus(kind, 16384, 9),
                        std::string(test::corpus_name(kind)) + " size 16384 seed 9",
                        {match_index::adaptive, match_index::suffix_array});
  }
}

// Short random inputs over small alphabets: many equal-length matches and every token kind.
TEST(DefaultFormat, SameAsPlainSearchOnSmallAlphabets) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    // A new generator per seed lets one failing seed be run alone.
    test::seeded_random random{seed};
    // From 1 to 4 letters; with one letter the input is all zeros, one long run.
    const std::uint32_t alphabet = 1 + random.below(4);
    std::vector<std::uint8_t> plain(random.below(600));
    for (auto& byte : plain) byte = static_cast<std::uint8_t>(random.below(alphabet));
    // Some long stretches, so runs and patterns meet their caps and the end.
    if (random.below(3) == 0) {
      // The + 1 allows the stretch to go after the last byte, and keeps the bound above 0 when
      // plain is empty. A stretch of up to 4,999 bytes passes the 4,092 that a four-byte pattern
      // can cover.
      plain.insert(plain.begin() + random.below(static_cast<std::uint32_t>(plain.size()) + 1),
                   random.below(5000), static_cast<std::uint8_t>(random.below(alphabet)));
    }
    expect_as_reference(plain, "seed " + std::to_string(seed),
                        {match_index::adaptive, match_index::candidate_lists,
                         match_index::suffix_array});
  }
}

}  // namespace
}  // namespace cartpack
