// What a run does after its script, when asked: the cartridge header's checksum put
// right (--fix-checksum), and a patch from the image as it was to the image as the run
// left it (--patch OUT.ips or OUT.bps) instead of a changed image; then the image flushed
// to the disk. A stop signal is honoured to the end of all of it.
#pragma once

#include <algorithm>
#include <cstddef>

#include "driver/image.h"
#include "finish/bps.h"
#include "finish/ips.h"

namespace cartpack {

struct run_state;

enum class patch_kind { ips, bps };

// Room for the larger of the two patches of the largest working copy.
constexpr std::size_t patch_buffer_size =
    std::max(ips_patch_bound(working_copy_size), bps_patch_bound(working_image_limit, working_copy_size));

// The patch kind a file name asks for by its extension (.ips or .bps, any case); false
// when it names neither.
bool patch_kind_of(const char* name, patch_kind& kind);

// What the end of the run did, for the line that says where a stop signal found it.
struct finish_state {
  bool checksum_written;  // into the image itself (a working copy's goes into the patch)
  bool patch_written;
  bool image_flushed;
  bool stop_reported;     // a step met the stop signal and said what it left undone
};

// Notes the image's size before the script runs: a copier header is told from it, however
// far the script grows the image.
void record_starting_size(run_state& run);

// Runs the steps the run's settings ask for, the checksum then the patch:
// - the checksum: when the run changed the image, finds its internal header, writes the
//   checksum and its complement in one write, and says so on standard error ("Checksum:
//   HiROM header at ffc0: 1a2b -> 3c4d", and why emulators may see it otherwise). No
//   header, or two equally good ones, is an error and changes nothing.
// - the patch: from the image as the run began to its working copy, written whole into
//   the settings' patch_path (a temporary file renamed), and said; an empty patch when nothing
//   changed. In a dry run it says what it would write and writes nothing.
// A stop signal met before a step, or before its write, ends the run's work there: the
// step writes nothing (a temporary patch is removed, an earlier file of its name kept),
// the later steps do not run, and one error line says so. False when an error was reported.
bool finish_script(run_state& run, finish_state& state);

// Flushes the image to the disk itself (fsync) when the run changed it in place, whatever
// stopped the run. False after an error line when that fails.
bool flush_image(run_state& run, finish_state& state);

// After a script that ran to its end and its steps: a stop signal that came too late to
// stop anything, and that no step reported, is reported now with what the run completed.
// False when it reported one.
bool report_late_stop(run_state& run, const finish_state& state);

}  // namespace cartpack
