// The decode job and the encode job, the common frame of every codec command.
#include "driver/jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "driver/buffers.h"
#include "driver/notice.h"

namespace cartpack {
namespace {

// Side file names: the longest word the script reader takes, ".enc" and the zero.
constexpr std::size_t side_name_size = 260 + 4;

unsigned hex(std::size_t value) { return static_cast<unsigned>(value); }

// One error line "COMMAND at OFFSET: ..." and the problem flag.
[[gnu::format(printf, 3, 4)]] void job_error(std::string_view command, std::uint32_t offset, const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  report_error("%.*s at %x: %s", static_cast<int>(command.size()), command.data(), offset, text);
  problem_flag = 1;
}

// The errno of a failed step, never 0: a short write may leave errno unset.
int failure_reason() { return errno != 0 ? errno : EIO; }

// Where in the file the decoder stopped, and why, in the format's words.
void report_decode_fault(const format_command& format, std::uint32_t offset, const char* output_name,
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
  job_error(format.decode_word, offset, "%s; %s holds the %x bytes decoded before it", reason, output_name,
            hex(result.decoded_length));
}

// Writes length bytes of data to an open file and closes it, whatever happens.
// Returns 0, or the errno of the step that failed first.
int write_and_close(std::FILE* file, const std::uint8_t* data, std::size_t length) {
  errno = 0;
  int error = 0;
  if (std::fwrite(data, 1, length, file) != length) error = failure_reason();
  if (std::fclose(file) != 0 && error == 0) error = failure_reason();
  return error;
}

}  // namespace

void decode_job(const format_command& format, std::uint32_t offset, const char* output_name) {
  const std::string_view command = format.decode_word;

  errno = 0;
  std::FILE* const output = std::fopen(output_name, "wb");
  if (output == nullptr) {
    job_error(command, offset, "cannot create %s: %s; nothing decoded", output_name, std::strerror(failure_reason()));
    return;
  }

  errno = 0;
  std::size_t read_count = 0;
  if (std::fseek(rom_file, static_cast<long>(offset), SEEK_SET) == 0) {
    read_count = std::fread(input_buffer.data(), 1, buffer_size, rom_file);
  }
  if (std::ferror(rom_file) != 0) {
    job_error(command, offset, "cannot read %s: %s; %s left empty", rom_path, std::strerror(failure_reason()),
              output_name);
    std::clearerr(rom_file);
    std::fclose(output);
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
  }

  const int error = write_and_close(output, output_buffer.data(), result.decoded_length);
  if (error != 0) job_error(command, offset, "cannot write %s: %s", output_name, std::strerror(error));
}

void encode_job(const format_command& format, std::uint32_t offset, std::uint32_t limit, const char* input_name) {
  const std::string_view command = format.encode_word;

  errno = 0;
  std::FILE* const input = std::fopen(input_name, "rb");
  if (input == nullptr) {
    job_error(command, offset, "cannot open %s: %s; nothing written", input_name, std::strerror(failure_reason()));
    return;
  }
  errno = 0;
  const std::size_t n = std::fread(input_buffer.data(), 1, buffer_size, input);
  const int read_error = std::ferror(input) != 0 ? failure_reason() : 0;
  // A file longer than one block would lose its tail without a word: refuse it instead.
  const bool too_long = read_error == 0 && n == buffer_size && std::fgetc(input) != EOF;
  std::fclose(input);
  if (read_error != 0) {
    job_error(command, offset, "cannot read %s: %s; nothing written", input_name, std::strerror(read_error));
    return;
  }
  if (too_long) {
    job_error(command, offset, "%s is longer than %x bytes, the most one block holds; nothing written", input_name,
              hex(buffer_size));
    return;
  }

  const std::span<const std::uint8_t> plain = std::span(input_buffer).first(n);
  const encode_result encoded = format.encode(plain, output_buffer);
  switch (encoded.status) {
    case codec_status::ok:
      break;
    case codec_status::bad_length:
      job_error(command, offset, "%s is %x bytes, not a multiple of %x; nothing written", input_name, hex(n),
                hex(format.plain_multiple));
      return;
    case codec_status::input_too_long:
      job_error(command, offset, "%s is %x bytes, more than the %x the %.*s format can count; nothing written",
                input_name, hex(n), hex(format.max_plain_length), static_cast<int>(format.name.size()),
                format.name.data());
      return;
    case codec_status::output_full:
      job_error(command, offset, "the stream for %s would pass %x bytes, the most one block holds; nothing written",
                input_name, hex(buffer_size));
      return;
    default:
      job_error(command, offset, "internal error: the encoder stopped on %s; nothing written", input_name);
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
    job_error(command, offset, "internal error: the encoded stream does not decode back to %s; nothing written",
              input_name);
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
    std::FILE* const side_file = std::fopen(side_name, "wb");
    const int error = side_file == nullptr ? failure_reason() : write_and_close(side_file, stream.data(), stream.size());
    if (error != 0) job_error(command, offset, "cannot write the side file %s: %s", side_name, std::strerror(error));
    return;
  }

  std::fprintf(report_stream(), "%s: %x ==> %x || %x\n", input_name, offset, end_position, limit);
  errno = 0;
  bool written = std::fseek(rom_file, static_cast<long>(offset), SEEK_SET) == 0 &&
                 std::fwrite(stream.data(), 1, stream.size(), rom_file) == stream.size();
  // Flushed here rather than at some later job, so a full disk is reported against this block.
  written = std::fflush(rom_file) == 0 && written;
  if (!written) {
    job_error(command, offset, "cannot write %s: %s; the block at %x may be only partly written", rom_path,
              std::strerror(failure_reason()), offset);
    std::clearerr(rom_file);
  }
}

}  // namespace cartpack
