// The decode job and the encode job: every decode and encode command runs one of
// them, with the format its word names. They move bytes between the ROM image, the
// user's files and the shared buffers, call the codec, and print one report line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cartpack/format_table.h"
#include "driver/file_io.h"

namespace cartpack {

struct run_state;

// Decodes the stream at offset into the file output_name (created first, so it exists
// even when nothing decodes). On a faulty stream the file keeps the bytes decoded
// before the fault and an error line says where it stopped. Its lines name the format's
// decode word; an error is recorded in the run's report.
void decode_job(run_state& run, const codec_format& format, std::uint32_t offset, const char* output_name);

// Encodes the file input_name and writes the stream at offset when it ends no later
// than limit; otherwise writes it to input_name + ".enc" and records the problem in the
// run's report. Nothing is written when the input cannot be encoded or the stream does
// not decode back to it. With the run's optimal setting, the shortest stream is written.
void encode_job(run_state& run, const codec_format& format, std::uint32_t offset, std::uint32_t limit,
                const char* input_name);

// Writes bytes to name whole: under a temporary name beside it, renamed over the old file
// only when complete, so a failure at any step keeps what name held before. Returns 0, or
// the errno of the step that failed.
int write_whole_file(const char* name, std::span<const std::uint8_t> bytes);

// "the image NAME" or "the script NAME" (written into named), "standard output" or
// "standard error" when identity is one of them (an output there would destroy it), else
// nullptr.
constexpr std::size_t protected_name_size = 8192;
const char* protected_file_named(const run_state& run, const file_identity& identity,
                                 char (&named)[protected_name_size]);

}  // namespace cartpack
