// What the tool and the Python module both say about the codecs, written once: each
// format's command words, the status names, the sentences for a decode fault and an
// encode refusal, and the check both make that a stream decodes back before they hand it
// out. The sentences come in either number style: hexadecimal for the tool's lines, as
// its report lines print offsets, decimal for Python's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "cartpack/codec.h"
#include "cartpack/format_table.h"

namespace cartpack {

enum class number_style { hexadecimal, decimal };

// "ok", "truncated", "output_full", ... as the enumerator is spelt.
std::string_view status_name(codec_status status);

// The script's command for a format: "decode" and "encode" alone for the main format,
// "decode_NAME" and "encode_NAME" for every other one.
enum class command_verb { decode, encode };
// Room for any word: the verb, "_", a format name of up to 24 characters (format_table.cpp
// holds its names to that) and the zero.
constexpr std::size_t command_word_size = 32;
constexpr std::size_t longest_format_name = command_word_size - sizeof "decode_";
struct command_word {
  char text[command_word_size];
  std::size_t length;
  std::string_view view() const { return {text, length}; }
};
command_word make_command_word(command_verb verb, const codec_format& format);

// What a decode that passed over a pointer code (decode_result::pointer_codes, the 7f
// code of the run-length formats) warns, once for each.
constexpr char pointer_code_warning[] = "Problem - 7f vram ptr code detected";

// Where the stream a decoder was given lies, and where the bytes it decoded went, for the
// sentence that says why it stopped.
struct decode_place {
  std::uint64_t stream_start;       // the offset of the stream's first byte in what holds it
  std::size_t stream_size;          // the bytes the decoder was given
  std::string_view stream_holder;   // what holds the stream: "image", "data"
  std::string_view decoded_holder;  // what keeps the bytes decoded before the fault: a file name, "partial"
  // The most bytes a decode of the format is given (its max_stream_length): a stream
  // given that many and cut short has no end in what was read.
  std::size_t read_limit = buffer_size;
  // For the faults a header causes (the GBA BIOS formats): the format's name and the
  // stream's bytes, from which the header is read.
  std::string_view format_name = {};
  std::span<const std::uint8_t> stream = {};
  // The format's copies name their source by address (codec_format::copies_by_address): a
  // bad one "reaches outside the bytes decoded before it", not only before the start.
  bool copies_by_address = false;
};

// Writes into out, always ending it with a zero, where a decode that did not end with ok
// stopped and why, in the format's words, and what was kept:
//   "the copy at 1f0 reaches before the start of the output; text.bin holds the 1f0 bytes
//   decoded before it"
// A GBA stream's bad_header names the type byte ("not a GBA LZ77 stream: type byte 1f",
// the byte in hexadecimal in either style), and an output_full its header caused (a
// declared size past a block) names that size.
// Returns the length written, cut short where out is too small.
std::size_t write_decode_fault(std::span<char> out, const decode_result& result, const decode_place& place,
                               number_style style);

// Writes into out, always ending it with a zero, why an encode of plain_length bytes
// called plain_name hands no stream out, for status, the encoder's (any but ok):
//   "tiles.bin is 1f3 bytes, not a multiple of 8"
// input_too_long for more than buffer_size bytes says the input is longer than one block.
// Returns the length written, cut short where out is too small.
std::size_t write_encode_refusal(std::span<char> out, codec_status status, const codec_format& format,
                                 std::string_view plain_name, std::size_t plain_length, number_style style);

// The same for a stream that decodes_back found wrong.
std::size_t write_not_decoded_back(std::span<char> out, std::string_view plain_name);

// Decodes stream into check and says whether it gives plain back: the decode ends with
// ok, exactly at the end of stream, and its first plain.size() bytes are plain (a format
// that pads may give more).
bool decodes_back(decoder_fn* decode, std::span<const std::uint8_t> plain, std::span<const std::uint8_t> stream,
                  std::span<std::uint8_t> check);

}  // namespace cartpack
