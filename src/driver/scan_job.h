// The script command scan_sprite: the image read into scan_buffer, the nametable call
// search over it, and its lines.
#pragma once

namespace cartpack {

struct run_state;

// Reads the first 32 MiB of the image (image_limit) into scan_buffer and prints
// "decode_nametable %x nt_%x" per call, in the order of the calls, and nothing else on the
// report stream. An image one copier header (512 bytes) longer than a multiple of 32 KiB
// gets one warning line on the error stream first. A failed read is an error line, recorded
// in the run's report; nothing is printed then.
void scan_sprite(run_state& run);

}  // namespace cartpack
