// The tool's only globals: the ROM image handle, the fixed buffers the jobs and the
// scan share, and the flags the end of the run reads. Nothing here is ever freed or
// cleared between commands.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "codecs/codec.h"
#include "driver/file_io.h"
#include "finish/bps.h"

namespace cartpack {

constexpr std::size_t scan_buffer_size = 16777216;

extern int rom_file;                   // descriptor, open for reading and writing for the whole run
extern const char* rom_path;           // its name, for error lines
extern file_identity rom_identity;     // outputs that lead to it are refused
extern const char* script_path;        // the script's name as given ("-": standard input)
extern file_identity script_identity;  // outputs that lead to it are refused too
extern bool image_changed;             // an encode wrote a block: the image is synced at the end
// Standard output and standard error when they are regular files (a report redirected
// to a file): outputs that lead to them are refused too. known is false otherwise.
extern file_identity standard_output_identity;
extern file_identity standard_error_identity;

extern std::array<std::uint8_t, buffer_size> input_buffer;   // filled by the jobs' reads
extern std::array<std::uint8_t, buffer_size> output_buffer;  // filled by the codecs
extern std::array<std::uint8_t, buffer_size> verify_buffer;  // an encode job decodes its own stream here
extern std::array<std::uint8_t, buffer_size> restore_buffer; // the image's bytes a block replaces
extern std::array<std::uint8_t, scan_buffer_size> scan_buffer;

// The tables the encoders and the BPS writer build their indexes in: the run's one
// workspace, handed to each call (the codecs and the patch writers own none).
struct run_workspace {
  encoder_workspace encoders;
  bps_workspace patches;
};
extern run_workspace workspace;

extern bool dry_run;            // --dry-run: every command runs, nothing is written
extern bool optimal_encoding;   // --optimal: encodes write the shortest stream, not the original's

extern int problem_flag;        // a job failed or a block did not fit: "Check error log!" at the end
extern bool command_error;      // an unknown or malformed command was met
// A dry run or a working copy met its bound: it cannot tell what the rest of the script
// would do, so the run stops after the command that met it.
extern bool past_model_bound;

}  // namespace cartpack
