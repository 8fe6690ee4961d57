// The decode job and the encode job, the common frame of every codec command.
#include "driver/jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "codecs/codec_words.h"
#include "driver/addresses.h"
#include "driver/file_io.h"
#include "driver/held_files.h"
#include "driver/image.h"
#include "driver/notice.h"
#include "driver/run.h"
#include "driver/script.h"

namespace cartpack {
namespace {

// Side file names: the longest word the script reader takes, ".enc" and the zero.
constexpr std::size_t side_name_size = longest_word + sizeof ".enc";

unsigned hex(std::size_t value) { return static_cast<unsigned>(value); }

// One error line "COMMAND at OFFSET: ...", recorded in the run's report.
[[gnu::format(printf, 4, 5)]] void job_error(run_state& run, std::string_view command, std::uint32_t offset,
                                             const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  report_error(run, "%.*s at %x: %s", static_cast<int>(command.size()), command.data(), offset, text);
  run.report.job_failed = true;
}

// The errno of a failed step, never 0: a short write may leave errno unset.
int failure_reason() { return errno != 0 ? errno : EIO; }

// A run without writes that would have to keep more than its bound (bound says which)
// cannot tell what the real run does from here: it stops after this command.
void report_past_bound(run_state& run, std::string_view command, std::uint32_t offset, const char* bound) {
  job_error(run, command, offset, "%s; past that the run cannot tell what the real run does, so it stops here",
            bound);
  run.report.past_model_bound = true;
}

void report_far_blocks_bound(run_state& run, std::string_view command, std::uint32_t offset) {
  char bound[160];
  std::snprintf(bound, sizeof bound, "the working copy keeps at most %x blocks and %x bytes written past %x",
                hex(far_block_limit), hex(far_bytes_limit), hex(working_copy_size));
  report_past_bound(run, command, offset, bound);
}

// Holds what a dry run would have written to name; false (the run stops) past the bound.
bool hold_written_file(run_state& run, std::string_view command, std::uint32_t offset, const char* name,
                       written_by way, std::span<const std::uint8_t> bytes) {
  if (hold_file(run, name, way, bytes) != hold_status::no_room) return true;
  char bound[160];
  std::snprintf(bound, sizeof bound, "a dry run holds at most %x files and %x bytes it would have written",
                hex(held_file_limit), hex(held_bytes_limit));
  report_past_bound(run, command, offset, bound);
  return false;
}

// Where in the image the decoder stopped, and why, in the format's words.
void report_decode_fault(run_state& run, const codec_format& format, std::string_view command, std::uint32_t offset,
                         const char* output_name, const decode_result& result, std::span<const std::uint8_t> stream) {
  char sentence[1024];
  const decode_place place{.stream_start = offset,
                           .stream_size = stream.size(),
                           .stream_holder = "image",
                           .decoded_holder = output_name,
                           .read_limit = format.max_stream_length,
                           .format_name = format.name,
                           .stream = stream,
                           .copies_by_address = format.copies_by_address};
  write_decode_fault(sentence, result, place, number_style::hexadecimal);
  job_error(run, command, offset, "%s", sentence);
}

// An output that leads to the image or the script, by any name, would destroy it: the
// job refuses it before anything is truncated or written.
bool refuse_protected(run_state& run, std::string_view command, std::uint32_t offset, const char* what,
                      const char* name, const file_identity& identity) {
  char named[protected_name_size];
  const char* const same_as = protected_file_named(run, identity, named);
  if (same_as == nullptr) return false;
  job_error(run, command, offset, "%s%s is the same file as %s; nothing written", what, name, same_as);
  return true;
}

// Opens a decode output without truncating it, so that one that is the image or the
// script is found out before a byte of it is lost, and only then empties it. -1 when the
// job stops there (the error is reported).
int open_decode_output(run_state& run, std::string_view command, std::uint32_t offset, const char* output_name) {
  errno = 0;
  const int output = open_output(output_name);
  if (output < 0) {
    job_error(run, command, offset, "cannot create %s: %s; nothing decoded", output_name,
              std::strerror(failure_reason()));
    return -1;
  }
  if (refuse_protected(run, command, offset, "", output_name, identify_descriptor(output))) {
    close_file(output);
    return -1;
  }
  errno = 0;
  if (is_regular_file(output) && !truncate_file(output, 0)) {
    job_error(run, command, offset, "cannot create %s: %s; nothing decoded", output_name,
              std::strerror(failure_reason()));
    close_file(output);
    return -1;
  }
  return output;
}

// Writes data to an open file and closes it, whatever happens. Returns 0, or the errno
// of the step that failed first.
int write_and_close(int file, std::span<const std::uint8_t> data) {
  errno = 0;
  int error = 0;
  if (!write_all(file, data)) error = failure_reason();
  if (!close_file(file) && error == 0) error = failure_reason();
  return error;
}

// Puts the block into the image and says what became of it when it did not go in. True
// when the block is in the image.
bool write_block(run_state& run, std::string_view command, std::uint32_t offset,
                 std::span<const std::uint8_t> stream) {
  const char* const rom_path = run.image.rom_path;
  int error = 0;
  switch (write_image(run, offset, stream, error)) {
    case block_status::written:
      return true;
    case block_status::read_failed:
      job_error(run, command, offset, "cannot read %s: %s; nothing written", rom_path, std::strerror(error));
      return false;
    case block_status::unchanged:
      job_error(run, command, offset, "cannot write %s: %s; the image is unchanged", rom_path, std::strerror(error));
      return false;
    case block_status::partly:
      job_error(run, command, offset, "cannot write %s: %s; the block at %x may be only partly written", rom_path,
                std::strerror(error), offset);
      return false;
    case block_status::no_room:
      report_far_blocks_bound(run, command, offset);
      return false;
  }
  return false;
}

// The refusal of an input longer than one block, whatever the format.
void report_input_too_long(run_state& run, const codec_format& format, std::string_view command,
                           std::uint32_t offset, const char* input_name) {
  char sentence[1024];
  write_encode_refusal(sentence, codec_status::input_too_long, format, input_name, buffer_size + 1,
                       number_style::hexadecimal);
  job_error(run, command, offset, "%s; nothing written", sentence);
}

// Reads an encode's plain input into input_buffer: the file, or what the real run would
// read there when this run writes nothing (a file the dry run holds, the working copy for
// the image itself). False after the error line.
bool read_plain_input(run_state& run, const codec_format& format, std::string_view command, std::uint32_t offset,
                      const char* input_name, std::size_t& n) {
  const std::span<std::uint8_t> input_buffer = run.buffers.input_buffer;
  std::span<const std::uint8_t> held;
  if (run.settings.dry_run && find_held_file(run, input_name, held)) {
    // A held side file may be a stream longer than a block, which the real run refuses.
    if (held.size() > buffer_size) {
      report_input_too_long(run, format, command, offset, input_name);
      return false;
    }
    std::ranges::copy(held, input_buffer.begin());
    n = held.size();
    return true;
  }
  if (run.image.use_working_copy && same_file(identify_path(input_name), run.image.rom_identity)) {
    std::uint64_t size = 0;
    errno = 0;
    const std::ptrdiff_t count = image_size(run, size) ? read_image(run, 0, input_buffer.first(buffer_size)) : -1;
    if (count < 0) {
      job_error(run, command, offset, "cannot read %s: %s; nothing written", input_name,
                std::strerror(failure_reason()));
      return false;
    }
    if (size > buffer_size) {
      report_input_too_long(run, format, command, offset, input_name);
      return false;
    }
    n = static_cast<std::size_t>(count);
    return true;
  }

  errno = 0;
  std::FILE* const input = open_to_read(input_name);
  if (input == nullptr) {
    job_error(run, command, offset, "cannot open %s: %s; nothing written", input_name,
              std::strerror(failure_reason()));
    return false;
  }
  errno = 0;
  n = std::fread(input_buffer.data(), 1, buffer_size, input);
  const int read_error = std::ferror(input) != 0 ? failure_reason() : 0;
  // A file longer than one block would lose its tail without a word: refuse it instead.
  const bool too_long = read_error == 0 && n == buffer_size && std::fgetc(input) != EOF;
  std::fclose(input);
  if (read_error != 0) {
    job_error(run, command, offset, "cannot read %s: %s; nothing written", input_name, std::strerror(read_error));
    return false;
  }
  if (too_long) {
    report_input_too_long(run, format, command, offset, input_name);
    return false;
  }
  return true;
}

}  // namespace

int write_whole_file(const char* name, std::span<const std::uint8_t> bytes) {
  char temporary_name[temporary_name_size];
  errno = 0;
  const int file = create_temporary(name, temporary_name);
  if (file < 0) return failure_reason();
  int error = 0;
  if (!write_all(file, bytes)) error = failure_reason();
  if (error == 0 && !sync_file(file)) error = failure_reason();
  if (!close_file(file) && error == 0) error = failure_reason();
  if (error == 0 && !replace_file(temporary_name, name)) error = failure_reason();
  if (error != 0) remove_file(temporary_name);
  return error;
}

const char* protected_file_named(const run_state& run, const file_identity& identity,
                                 char (&named)[protected_name_size]) {
  if (same_file(identity, run.image.rom_identity)) {
    std::snprintf(named, sizeof named, "the image %s", run.image.rom_path);
    return named;
  }
  if (same_file(identity, run.script.identity)) {
    // Standard input has no name of its own.
    const char* const script_path = run.script.path;
    std::snprintf(named, sizeof named, "the script %s", std::strcmp(script_path, "-") == 0 ? "standard input" : script_path);
    return named;
  }
  // A report redirected to a file would lose its earlier lines.
  if (same_file(identity, run.standard_output_identity)) return "standard output";
  if (same_file(identity, run.standard_error_identity)) return "standard error";
  return nullptr;
}

void decode_job(run_state& run, const codec_format& format, std::uint32_t offset, const char* output_name) {
  const command_word word = make_command_word(command_verb::decode, format);
  const std::string_view command = word.view();
  const bool dry_run = run.settings.dry_run;

  // A dry run writes no file: it asks what the real run's open would meet, in its order.
  int output = -1;
  if (dry_run) {
    const int error = creation_error(output_name);
    if (error != 0) {
      job_error(run, command, offset, "cannot create %s: %s; nothing decoded", output_name, std::strerror(error));
      return;
    }
    if (refuse_protected(run, command, offset, "", output_name, identify_path(output_name))) return;
  } else {
    output = open_decode_output(run, command, offset, output_name);
    if (output < 0) return;
  }

  // A stream of the format's longest, no more: a decode is given what it always was.
  const std::span<std::uint8_t> input_buffer = std::span(run.buffers.input_buffer).first(format.max_stream_length);
  errno = 0;
  const std::ptrdiff_t read_count = read_image(run, offset, input_buffer);
  if (read_count < 0) {
    job_error(run, command, offset, "cannot read %s: %s; %s left empty", run.image.rom_path,
              std::strerror(failure_reason()), output_name);
    if (output >= 0) close_file(output);
    if (dry_run) hold_written_file(run, command, offset, output_name, written_by::open, {});
    return;
  }

  const auto read_length = static_cast<std::size_t>(read_count);
  const std::span<std::uint8_t> output_buffer = std::span(run.buffers.output_buffer).first(buffer_size);
  const decode_result result = format.decode(input_buffer.first(read_length), output_buffer);
  for (std::size_t code = 0; code < result.pointer_codes; ++code) {
    show_notice(run, "Uh oh", pointer_code_warning);
  }
  if (result.status == codec_status::ok) {
    print_report_line(run, "%s %s", show_offset(run, offset).text,
                      show_offset(run, static_cast<unsigned>(offset + result.stream_length)).text);
  } else {
    report_decode_fault(run, format, command, offset, output_name, result, input_buffer.first(read_length));
  }

  const std::span<const std::uint8_t> decoded = output_buffer.first(result.decoded_length);
  if (dry_run) {
    hold_written_file(run, command, offset, output_name, written_by::open, decoded);
    return;
  }
  const int error = write_and_close(output, decoded);
  if (error != 0) job_error(run, command, offset, "cannot write %s: %s", output_name, std::strerror(error));
}

void encode_job(run_state& run, const codec_format& format, std::uint32_t offset, std::uint32_t limit,
                const char* input_name) {
  const command_word word = make_command_word(command_verb::encode, format);
  const std::string_view command = word.view();
  const bool dry_run = run.settings.dry_run;

  std::size_t n = 0;
  if (!read_plain_input(run, format, command, offset, input_name, n)) return;

  const std::span<const std::uint8_t> plain = std::span(run.buffers.input_buffer).first(n);
  const std::span<std::uint8_t> output_buffer = std::span(run.buffers.output_buffer).first(format.max_stream_length);
  encoder_fn* const encode = run.settings.optimal ? format.encode_optimal : format.encode;
  const encode_result encoded = encode(plain, output_buffer, run.buffers.encoder_tables);
  if (encoded.status != codec_status::ok) {
    char sentence[1024];
    write_encode_refusal(sentence, encoded.status, format, input_name, n, number_style::hexadecimal);
    job_error(run, command, offset, "%s; nothing written", sentence);
    return;
  }

  // The user's image is worth one more decode.
  const std::size_t stream_length = encoded.stream_length;
  const std::span<const std::uint8_t> stream = output_buffer.first(stream_length);
  if (!decodes_back(format.decode, plain, stream, run.buffers.verify_buffer)) {
    char sentence[1024];
    write_not_decoded_back(sentence, input_name);
    job_error(run, command, offset, "%s; nothing written", sentence);
    return;
  }

  if (offset % format.stream_alignment != 0) {
    report_status(run, "Warning", "%.*s at %x: the BIOS needs the stream %u-byte aligned; it is written here all "
                  "the same", static_cast<int>(command.size()), command.data(), offset,
                  static_cast<unsigned>(format.stream_alignment));
  }

  // The end position is printed in 32 bits, but compared without wrapping: a block that
  // would run past 7fffffff never fits.
  const auto end_position = static_cast<std::uint32_t>(offset + stream_length);
  const bool fits = static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(stream_length) <=
                    static_cast<std::int64_t>(static_cast<std::int32_t>(limit));

  if (!fits) {
    run.report.job_failed = true;
    print_report_line(run, "%s: %s ==> %s || %s  [Overflow! Manually insert data and remap ptr]", input_name,
                      show_offset(run, offset).text, show_offset(run, end_position).text, show_offset(run, limit).text);
    char side_name[side_name_size];
    std::snprintf(side_name, sizeof side_name, "%s.enc", input_name);
    if (refuse_protected(run, command, offset, "the side file ", side_name, identify_path(side_name))) return;
    const int error = dry_run ? replacement_error(side_name) : write_whole_file(side_name, stream);
    if (error == 0 && dry_run) hold_written_file(run, command, offset, side_name, written_by::rename, stream);
    if (error != 0) {
      job_error(run, command, offset, "cannot write the side file %s: %s", side_name, std::strerror(error));
    }
    return;
  }

  // An image grows no further than the largest cartridge (a number meant as a console
  // address would grow it to hundreds of MiB); one already larger works as it always has.
  std::uint64_t image_length = 0;
  const std::uint64_t block_end = std::uint64_t{offset} + stream_length;
  if (block_end > image_limit && image_size(run, image_length) && image_length <= image_limit) {
    // Both fit 32 bits: an offset is at most 7fffffff, a stream far shorter than 2 GiB.
    // A number a GBA disassembly would write names the ROM only under the GBA map.
    const bool gba_like = offset >= gba_rom_start && !gba_map(run);
    job_error(run, command, offset, "the block would end at %x, past %x (32 MiB), the most an image grows to; nothing "
              "written%s", static_cast<unsigned>(block_end), static_cast<unsigned>(image_limit),
              gba_like ? " (a GBA ROM address? name the map with --map gba)" : "");
    return;
  }

  // The report line says the block is in the image, so it comes once the block is there.
  if (write_block(run, command, offset, stream)) {
    print_report_line(run, "%s: %s ==> %s || %s", input_name, show_offset(run, offset).text,
                      show_offset(run, end_position).text, show_offset(run, limit).text);
  }
}

}  // namespace cartpack
