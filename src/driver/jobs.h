// The decode job and the encode job: every decode and encode command runs one of
// them, with the format its word names. They move bytes between the ROM image, the
// user's files and the shared buffers, call the codec, and print one report line.
#pragma once

#include <cstdint>

#include "driver/commands.h"

namespace cartpack {

// Decodes the stream at offset into the file output_name (created first, so it exists
// even when nothing decodes). On a faulty stream the file keeps the bytes decoded
// before the fault and an error line says where it stopped.
void decode_job(const format_command& format, std::uint32_t offset, const char* output_name);

// Encodes the file input_name and writes the stream at offset when it ends no later
// than limit; otherwise writes it to input_name + ".enc" and sets the problem flag.
// Nothing is written when the input cannot be encoded or the stream does not decode
// back to it.
void encode_job(const format_command& format, std::uint32_t offset, std::uint32_t limit, const char* input_name);

}  // namespace cartpack
