// The shared words about the codecs; see codec_words.h.
#include "codecs/codec_words.h"

#include <algorithm>

#include "cartpack/gba.h"

namespace cartpack {
namespace {

// A sentence put together piece by piece in a caller's buffer: what does not fit is
// left out, and the text always ends with a zero.
struct sentence {
  // Borrowed, not owned: the caller's buffer has to outlive the sentence.
  std::span<char> out;
  // Characters written so far, without the closing zero. In a buffer that is not empty it stays at
  // or below out.size() - 1, so the subtraction in add cannot wrap.
  std::size_t length = 0;
};

void add(sentence& s, std::string_view text) {
  // An empty buffer has no place even for the zero, and size() - 1 below would wrap to a huge
  // room.
  if (s.out.empty()) return;
  // One place is held back for the zero: a buffer of 8 with 5 characters in it has room for 2
  // more. Once room is 0, further calls copy nothing and write the same zero again.
  const std::size_t room = s.out.size() - 1 - s.length;
  const std::size_t kept = std::min(room, text.size());
  std::copy_n(text.begin(), kept, s.out.begin() + static_cast<std::ptrdiff_t>(s.length));
  s.length += kept;
  s.out[s.length] = '\0';
}

// Digits come out lowest first and are then reversed: 496 gives 0, f, 1 in hexadecimal and ends as
// "1f0", or 6, 9, 4 in decimal and ends as "496". No prefix marks the base.
void add_number(sentence& s, std::uint64_t value, number_style style) {
  const unsigned base = style == number_style::hexadecimal ? 16 : 10;
  // The largest 64-bit value takes 20 decimal digits, so 24 places are enough in either base.
  char digits[24];
  std::size_t count = 0;
  // The test comes after the first digit, so that a value of 0 gives "0" and not an empty text.
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  std::reverse(digits, digits + count);
  add(s, std::string_view(digits, count));
}

// Starts a sentence in out: empty, but ended with a zero already.
sentence start(std::span<char> out) {
  if (!out.empty()) out[0] = '\0';
  return sentence{out};
}

}  // namespace

std::string_view status_name(codec_status status) {
  switch (status) {
    case codec_status::ok: return "ok";
    case codec_status::truncated: return "truncated";
    case codec_status::output_full: return "output_full";
    case codec_status::bad_reference: return "bad_reference";
    case codec_status::bad_length: return "bad_length";
    case codec_status::input_too_long: return "input_too_long";
    case codec_status::bad_header: return "bad_header";
  }
  // Reached only by a value that is none of the enumerators above.
  return "unknown";
}

command_word make_command_word(command_verb verb, const codec_format& format) {
  command_word word{};
  sentence s = start(word.text);
  add(s, verb == command_verb::decode ? "decode" : "encode");
  if (format.name != "default") {
    add(s, "_");
    add(s, format.name);
  }
  // The sentence writes straight into word.text but counts in its own length, which has to be
  // copied over before word is returned.
  word.length = s.length;
  return word;
}

std::size_t write_decode_fault(std::span<char> out, const decode_result& result, const decode_place& place,
                               number_style style) {
  sentence s = start(out);
  const std::uint64_t token_at = place.stream_start + result.stream_length;
  switch (result.status) {
    case codec_status::truncated:
      // A stream cut by the end of a whole block read is one too long for a block, not a cut token.
      if (place.stream_size == place.read_limit) {
        add(s, "the stream does not end within the ");
        add_number(s, place.read_limit, style);
        add(s, " bytes read");
      } else {
        add(s, "the token at ");
        add_number(s, token_at, style);
        add(s, " runs past the end of the ");
        add(s, place.stream_holder);
        add(s, " at ");
        // The offset just past the last byte given: a start of 0x100 and a size of 0x40 give 140.
        add_number(s, place.stream_start + place.stream_size, style);
      }
      break;
    case codec_status::bad_header: {
      // Decoders say it only of a stream with a first byte.
      const unsigned type = place.stream.empty() ? 0 : place.stream[0];
      // Both digits are written even when the first is 0, so type 0x0a reads "0a", where
      // add_number would give "a".
      const char digits[2] = {"0123456789abcdef"[type >> 4], "0123456789abcdef"[type & 0xf]};
      add(s, "not a ");
      add(s, place.format_name == "gba_rl" ? "GBA RL" : "GBA LZ77");
      add(s, " stream: type byte ");
      // digits has no closing zero, so its length is passed along.
      add(s, std::string_view(digits, 2));
      break;
    }
    case codec_status::output_full:
      // Only when the declared size itself is too large does this branch end the case; otherwise
      // control goes on to the token sentence below. The name is tested too, so that another
      // format's bytes are not reported as a GBA header.
      if (const std::optional<gba_header> header = read_gba_header(place.stream);
          header && place.format_name.starts_with("gba_") && header->declared_size > buffer_size) {
        add(s, "the header declares ");
        add_number(s, header->declared_size, style);
        add(s, " bytes, past the ");
        add_number(s, buffer_size, style);
        add(s, " a block holds");
        break;
      }
      add(s, "the token at ");
      add_number(s, token_at, style);
      add(s, " would take the decoded data past ");
      add_number(s, buffer_size, style);
      add(s, " bytes");
      break;
    case codec_status::bad_reference:
      add(s, "the copy at ");
      add_number(s, token_at, style);
      add(s, place.copies_by_address ? " reaches outside the bytes decoded before it"
                                     : " reaches before the start of the output");
      break;
    default:
      add(s, "the decoder stopped");
      break;
  }
  // Every case breaks to here, so this ending follows whichever reason was written, and is the
  // first part lost in a short buffer.
  add(s, "; ");
  add(s, place.decoded_holder);
  add(s, " holds the ");
  add_number(s, result.decoded_length, style);
  add(s, " bytes decoded before it");
  return s.length;
}

std::size_t write_encode_refusal(std::span<char> out, codec_status status, const codec_format& format,
                                 std::string_view plain_name, std::size_t plain_length, number_style style) {
  sentence s = start(out);
  switch (status) {
    case codec_status::bad_length:
      add(s, plain_name);
      add(s, " is ");
      add_number(s, plain_length, style);
      add(s, " bytes, not a multiple of ");
      add_number(s, format.plain_multiple, style);
      break;
    case codec_status::input_too_long:
      add(s, plain_name);
      // Tested before the format's own limit, so max_plain_length is named only for an input that
      // would fit in a block.
      if (plain_length > buffer_size) {
        add(s, " is longer than ");
        add_number(s, buffer_size, style);
        add(s, " bytes, the most one block holds");
        break;
      }
      add(s, " is ");
      add_number(s, plain_length, style);
      add(s, " bytes, more than the ");
      add_number(s, format.max_plain_length, style);
      add(s, " the ");
      add(s, format.name);
      add(s, " format can count");
      break;
    case codec_status::output_full:
      add(s, "the stream for ");
      add(s, plain_name);
      add(s, " would pass ");
      add_number(s, buffer_size, style);
      add(s, " bytes, the most one block holds");
      break;
    default:
      add(s, "internal error: the encoder stopped on ");
      add(s, plain_name);
      break;
  }
  return s.length;
}

std::size_t write_not_decoded_back(std::span<char> out, std::string_view plain_name) {
  sentence s = start(out);
  add(s, "internal error: the encoded stream does not decode back to ");
  add(s, plain_name);
  return s.length;
}

bool decodes_back(decoder_fn* decode, std::span<const std::uint8_t> plain, std::span<const std::uint8_t> stream,
                  std::span<std::uint8_t> check) {
  const decode_result result = decode(stream, check);
  // The length is tested before check.first takes that many bytes. With 5 plain bytes padded to 8
  // by the format, only the first 5 are compared; a stream with bytes left over after its end
  // fails on stream_length.
  return result.status == codec_status::ok && result.stream_length == stream.size() &&
         result.decoded_length >= plain.size() && std::ranges::equal(plain, check.first(plain.size()));
}

}  // namespace cartpack
