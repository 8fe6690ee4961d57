// The script command scan_sprite: the image taken whole (the file mapped, or read into
// scan_buffer), the nametable call search over it, and its lines.
#pragma once

#include "cartpack/format_table.h"

namespace cartpack {

struct run_state;

// Takes the first 32 MiB of the image (image_limit; see image_bytes) and prints
// "decode_nametable %x nt_%x" per call, in the order of the calls, and nothing else on the
// report stream. An image one copier header (512 bytes) longer than a multiple of 32 KiB
// gets one warning line on the error stream first. A failed read is an error line, recorded
// in the run's report; nothing is printed then. An image cut shorter while it is scanned
// stops the scan with an error line after the lines found before.
void scan_sprite(run_state& run);

// The script commands scan_gba_lz77 and scan_gba_rl: the image's first 32 MiB taken as
// scan_sprite takes them, the GBA stream scan over it (scan/gba_streams.h), and for each stream
// found, in ascending offset order, a decode line with its pointers as a comment:
//   decode_gba_lz77 1a2b3c lz77_1a2b3c.bin  # 2 pointers: 1f0 1c22a8
// A line lists the pointers that fit in about 4000 characters, then "...". A failed read,
// more pointers than the scan lists, or an image cut shorter while it is scanned, is an
// error line and nothing is printed.
void scan_gba(run_state& run, const codec_format& format);

}  // namespace cartpack
