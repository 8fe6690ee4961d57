// The decode job and the encode job, the common frame of every codec command.
#include "driver/jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/buffers.h"
#include "driver/notice.h"

namespace cartpack {
namespace {

// Side file names: the longest word the script reader takes, ".enc" and the zero.
constexpr std::size_t side_name_size = 260 + 4;

unsigned hex(std::size_t value) { return static_cast<unsigned>(value); }

// Where in the file the decoder stopped, and why, in the format's words.
void report_decode_fault(const codec_format& format, std::uint32_t offset, const char* output_name,
                         const decode_result& result, std::size_t read_count) {
  const unsigned token_at = static_cast<unsigned>(offset + result.stream_length);
  const char* reason = "";
  char detail[96];
  switch (result.status) {
    case codec_status::truncated:
      if (read_count == buffer_size) {
        std::snprintf(detail, sizeof detail, "the stream does not end within the %x bytes read", hex(buffer_size));
      } else {
        std::snprintf(detail, sizeof detail, "the token at %x runs past the end of the image at %x", token_at,
                      static_cast<unsigned>(offset + read_count));
      }
      reason = detail;
      break;
    case codec_status::output_full:
      std::snprintf(detail, sizeof detail, "the token at %x would take the decoded data past %x bytes", token_at,
                    hex(buffer_size));
      reason = detail;
      break;
    case codec_status::bad_reference:
      std::snprintf(detail, sizeof detail, "the copy at %x reaches before the start of the output", token_at);
      reason = detail;
      break;
    default:
      reason = "the decoder stopped";
      break;
  }
  report_error("%.*s at %x: %s; %s holds the %x bytes decoded before it", static_cast<int>(format.decode_word.size()),
               format.decode_word.data(), offset, reason, output_name, hex(result.decoded_length));
}

// Writes length bytes of data to a file of its own, created or truncated.
// Returns 0, or the errno of the step that failed.
int write_whole_file(const char* name, const std::uint8_t* data, std::size_t length) {
  std::FILE* const file = std::fopen(name, "wb");
  if (file == nullptr) return errno != 0 ? errno : EIO;
  int error = 0;
  if (std::fwrite(data, 1, length, file) != length) error = errno != 0 ? errno : EIO;
  if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

}  // namespace

void decode_job(const codec_format& format, std::uint32_t offset, const char* output_name) {
  const int word_length = static_cast<int>(format.decode_word.size());
  const char* const word = format.decode_word.data();

  errno = 0;
  std::FILE* const output = std::fopen(output_name, "wb");
  if (output == nullptr) {
    report_error("%.*s at %x: cannot create %s: %s; nothing decoded", word_length, word, offset, output_name,
                 std::strerror(errno));
    problem_flag = 1;
    return;
  }

  std::size_t read_count = 0;
  if (std::fseek(rom_file, static_cast<long>(offset), SEEK_SET) == 0) {
    read_count = std::fread(input_buffer.data(), 1, buffer_size, rom_file);
  }
  if (std::ferror(rom_file) != 0) {
    report_error("%.*s at %x: cannot read %s: %s; %s left empty", word_length, word, offset, rom_path,
                 std::strerror(errno), output_name);
    std::clearerr(rom_file);
    std::fclose(output);
    problem_flag = 1;
    return;
  }

  const decode_result result = format.decode(std::span(input_buffer).first(read_count), output_buffer);
  for (std::size_t code = 0; code < result.pointer_codes; ++code) {
    show_notice("Uh oh", "Problem - 7f vram ptr code detected");
  }
  if (result.status == codec_status::ok) {
    std::fprintf(report_stream(), "%x %x\n", offset, static_cast<unsigned>(offset + result.stream_length));
  } else {
    report_decode_fault(format, offset, output_name, result, read_count);
    problem_flag = 1;
  }

  errno = 0;
  bool written = std::fwrite(output_buffer.data(), 1, result.decoded_length, output) == result.decoded_length;
  int error = written ? 0 : errno;
  if (std::fclose(output) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    report_error("%.*s at %x: cannot write %s: %s", word_length, word, offset, output_name,
                 std::strerror(error != 0 ? error : EIO));
    problem_flag = 1;
  }
}

void encode_job(const codec_format& format, std::uint32_t offset, std::uint32_t limit, const char* input_name) {
  const int word_length = static_cast<int>(format.encode_word.size());
  const char* const word = format.encode_word.data();

  errno = 0;
  std::FILE* const input = std::fopen(input_name, "rb");
  if (input == nullptr) {
    report_error("%.*s at %x: cannot open %s: %s; nothing written", word_length, word, offset, input_name,
                 std::strerror(errno));
    problem_flag = 1;
    return;
  }
  const std::size_t n = std::fread(input_buffer.data(), 1, buffer_size, input);
  const bool read_failed = std::ferror(input) != 0;
  const int read_error = errno;
  // A file longer than one block would lose its tail without a word: refuse it instead.
  const bool too_long = !read_failed && n == buffer_size && std::fgetc(input) != EOF;
  std::fclose(input);
  if (read_failed) {
    report_error("%.*s at %x: cannot read %s: %s; nothing written", word_length, word, offset, input_name,
                 std::strerror(read_error != 0 ? read_error : EIO));
    problem_flag = 1;
    return;
  }
  if (too_long) {
    report_error("%.*s at %x: %s is longer than %x bytes, the most one block holds; nothing written", word_length,
                 word, offset, input_name, hex(buffer_size));
    problem_flag = 1;
    return;
  }

  const std::span<const std::uint8_t> plain = std::span(input_buffer).first(n);
  const encode_result encoded = format.encode(plain, output_buffer);
  switch (encoded.status) {
    case codec_status::ok:
      break;
    case codec_status::bad_length:
      report_error("%.*s at %x: %s is %x bytes, not a multiple of %x; nothing written", word_length, word, offset,
                   input_name, hex(n), hex(format.plain_multiple));
      problem_flag = 1;
      return;
    case codec_status::input_too_long:
      report_error("%.*s at %x: %s is %x bytes, more than the %x the %.*s format can count; nothing written",
                   word_length, word, offset, input_name, hex(n), hex(format.max_plain_length),
                   static_cast<int>(format.name.size()), format.name.data());
      problem_flag = 1;
      return;
    case codec_status::output_full:
      report_error("%.*s at %x: the stream for %s would pass %x bytes, the most one block holds; nothing written",
                   word_length, word, offset, input_name, hex(buffer_size));
      problem_flag = 1;
      return;
    default:
      report_error("%.*s at %x: internal error: the encoder stopped on %s; nothing written", word_length, word,
                   offset, input_name);
      problem_flag = 1;
      return;
  }

  // The user's image is worth one more decode: the stream must give back the plain bytes
  // (a format that pads may give more) and end exactly where the encoder said.
  const std::size_t stream_length = encoded.stream_length;
  const std::span<const std::uint8_t> stream = std::span(output_buffer).first(stream_length);
  const decode_result check = format.decode(stream, verify_buffer);
  const bool decodes_back = check.status == codec_status::ok && check.stream_length == stream_length &&
                            check.decoded_length >= n &&
                            std::equal(plain.begin(), plain.end(), verify_buffer.begin());
  if (!decodes_back) {
    report_error("%.*s at %x: internal error: the encoded stream does not decode back to %s; nothing written",
                 word_length, word, offset, input_name);
    problem_flag = 1;
    return;
  }

  // The end position is printed in 32 bits, but compared without wrapping: a block that
  // would run past 7fffffff never fits.
  const auto end_position = static_cast<std::uint32_t>(offset + stream_length);
  const bool fits = static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(stream_length) <=
                    static_cast<std::int64_t>(static_cast<std::int32_t>(limit));

  if (!fits) {
    problem_flag = 1;
    std::fprintf(report_stream(), "%s: %x ==> %x || %x  [Overflow! Manually insert data and remap ptr]\n", input_name,
                 offset, end_position, limit);
    char side_name[side_name_size];
    std::snprintf(side_name, sizeof side_name, "%s.enc", input_name);
    errno = 0;
    const int error = write_whole_file(side_name, stream.data(), stream.size());
    if (error != 0) {
      report_error("%.*s at %x: cannot write the side file %s: %s", word_length, word, offset, side_name,
                   std::strerror(error));
    }
    return;
  }

  std::fprintf(report_stream(), "%s: %x ==> %x || %x\n", input_name, offset, end_position, limit);
  errno = 0;
  bool written = std::fseek(rom_file, static_cast<long>(offset), SEEK_SET) == 0 &&
                 std::fwrite(stream.data(), 1, stream.size(), rom_file) == stream.size();
  // Flushed here rather than at some later job, so a full disk is reported against this block.
  written = std::fflush(rom_file) == 0 && written;
  if (!written) {
    report_error("%.*s at %x: cannot write %s: %s; the block at %x may be only partly written", word_length, word,
                 offset, rom_path, std::strerror(errno != 0 ? errno : EIO), offset);
    std::clearerr(rom_file);
    problem_flag = 1;
  }
}

}  // namespace cartpack
