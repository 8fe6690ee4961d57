// What a run does after its script, when asked: the cartridge header's checksum put
// right (--fix-checksum), and a patch from the image as it was to the image as the run
// left it (--patch OUT.ips or OUT.bps) instead of a changed image.
#pragma once

namespace cartpack {

enum class patch_kind { ips, bps };

// The patch kind a file name asks for by its extension (.ips or .bps, any case); false
// when it names neither.
bool patch_kind_of(const char* name, patch_kind& kind);

// When the run changed the image: finds its internal header, writes the checksum and its
// complement, and says so on standard error ("Checksum: HiROM header at ffc0: 1a2b -> 3c4d").
// No header, or two equally good ones, is an error and changes nothing. False on an error.
bool fix_checksum();

// Writes the patch from the image as the run began to its working copy into path, whole
// (a temporary file renamed), and says so; an empty patch when nothing changed. In a dry
// run it says what it would write and writes nothing. False on an error.
bool write_patch(const char* path, patch_kind kind);

}  // namespace cartpack
