// One run of the tool as one object: what the command line asked for (run_settings),
// what the run met (run_report), and the state the jobs share (the image, the script
// reader, the dry run's files, the console), over the fixed buffers the driver owns
// (run_buffers). Every driver function takes the run it works for; main makes the one
// run of the tool, and a test or a fuzz target makes a fresh one for each run of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cartpack/codec.h"
#include "driver/addresses.h"
#include "driver/file_io.h"
#include "driver/finish_run.h"
#include "driver/held_files.h"
#include "driver/image.h"
#include "driver/notice.h"
#include "driver/script.h"
#include "finish/bps.h"
#include "scan/gba_streams.h"

namespace cartpack {

// What the command line asked for, as read_command_line reads it; nothing changes it once
// the run has started.
struct run_settings {
  bool dry_run = false;              // --dry-run: every command runs, nothing is written
  bool optimal = false;              // --optimal: encodes write the shortest stream, not the original's
  bool fix_checksum = false;         // --fix-checksum: the header's checksum after the script
  const char* patch_path = nullptr;  // --patch: the patch to write instead of the image; nullptr for none
  patch_kind patch = patch_kind::bps;
  bool map_given = false;            // --map: the address map, whatever the image's header says
  address_map mapping = address_map::lorom;
  copier_choice copier = copier_choice::by_size;  // --copier-header, --no-copier-header
  bool snes_addresses = false;       // --addresses snes: report and scan lines print addresses
  bool gba_addresses = false;        // --addresses gba: report lines print GBA ROM addresses
};

// What the run met, as main, the jobs and the steps record it. main turns it into the
// last notice ("Problem: Check error log!") and the exit status, in one place.
struct run_report {
  bool not_started = false;        // the command line, the image or the script stopped the run before it began
  bool output_failed = false;      // --help's or --version's text did not reach standard output
  bool job_failed = false;         // a job reported an error, or a block did not fit its limit
  bool command_malformed = false;  // a command's arguments were missing or malformed, or a word too long: it did not run
  bool word_unknown = false;       // a word named no command (its own notice says so)
  bool lines_lost = false;         // the report stream took no more report lines
  bool past_model_bound = false;   // a run that writes nothing met the bound of what it models: it stopped there
  bool script_read_failed = false; // a read of the script failed: the run stopped there
  bool interrupted = false;        // a stop signal ended the script, or came as the run ended
  bool step_failed = false;        // a step after the script (checksum, patch, flush) reported an error or a stop
  bool image_not_closed = false;   // closing the image failed at the very end
};

// The fixed buffers a run works in, far too large for a stack: the tool has one static
// instance. Nothing in them means anything but what the run's state says is there, so
// one instance serves any number of runs, one after the other, without being cleared.
struct run_buffers {
  // Streams run to max_stream_size (GBA LZ77's), plain data to buffer_size.
  std::array<std::uint8_t, max_stream_size> input_buffer;    // filled by the jobs' reads
  std::array<std::uint8_t, max_stream_size> output_buffer;   // filled by the codecs
  std::array<std::uint8_t, buffer_size> verify_buffer;       // an encode job decodes its own stream here
  std::array<std::uint8_t, max_stream_size> restore_buffer;  // the image's bytes a block replaces
  gba_scan_workspace gba_scan;                               // the GBA stream scan's tables
  std::array<std::uint8_t, image_limit> scan_buffer;     // the image whole, for the scan and the checksum
  // The working copy (see image.h).
  std::array<std::uint8_t, working_image_limit> original_image;
  std::array<std::uint8_t, working_copy_size> working_copy;
  std::array<far_block, far_block_limit> far_blocks;
  std::array<std::uint8_t, far_bytes_limit> far_bytes;
  // The dry run's files (see held_files.h).
  std::array<held_file, held_file_limit> held_files;
  std::array<std::uint8_t, held_bytes_limit> held_bytes;
  std::array<std::uint8_t, patch_buffer_size> patch_buffer;
  message_buffers messages;
  // The tables the encoders and the BPS writer build their indexes in (the codecs and the
  // patch writers own none): the run's one workspace, handed to each call.
  encoder_workspace encoder_tables;
  bps_workspace patch_tables;
};

// A run: its buffers and everything it knows. Made fresh for each run, before anything
// is opened; its settings are set once, before the image is opened.
struct run_state {
  explicit run_state(run_buffers& storage) : buffers(storage) {}

  run_buffers& buffers;
  run_settings settings;
  run_report report;
  console_state console;
  image_state image;
  script_state script;
  address_state addresses;
  held_file_state held;
  // Standard output and standard error when they are regular files (a report redirected
  // to a file): outputs that lead to them are refused too. known is false otherwise.
  file_identity standard_output_identity{};
  file_identity standard_error_identity{};
};

}  // namespace cartpack
