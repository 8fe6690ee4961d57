// The run's address map: how the SNES and Game Boy address words of a script become file
// offsets, and how report and scan lines print a file offset as an address under
// --addresses snes. The map is settled once, before the script runs, from the options or
// from the image's own header as it was then (see doc/addresses.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "finish/address.h"

namespace cartpack {

struct run_state;

// --copier-header, --no-copier-header, or neither: the image's size decides.
enum class copier_choice { by_size, present, absent };

// What the run knows of the image's map.
struct address_state {
  bool known = false;          // layout holds the map
  image_layout layout{address_map::lorom, 0, 0};
  detection_status detection = detection_status::not_found;  // why the map is not known
  std::uint8_t map_mode = 0;   // the header's map mode, for a chip mapping's error
  bool copier_assumed = false;  // no option decided it; the size rule put a copier header there
  emulator_reading emulators{false, cartridge_mapping::lorom, 0};
  bool notes_said = false;     // the notes on the assumed header and the emulators' reading are out
};

// Settles the run's map before the script runs: --map, or the image's header read behind
// the copier header the options or the size rule decide. Reads only the image's first
// bytes, where the headers lie; a read that fails leaves the map unknown.
void settle_address_map(run_state& run);

// The notes the map's first use brings, once a run, on standard error: the copier header
// the size rule assumed, and the header emulators read in place of the one the map follows.
void say_address_notes(run_state& run);

// True when the scan reads each call's bank and address by the run's map (--map,
// --copier-header or --no-copier-header given), not by its fixed bank-C0 rule.
bool scan_uses_map(const run_state& run);

enum class offset_use {
  read,   // a decode reads there: past the image's end maps to nothing
  write,  // an encode writes there: past the end grows the image
  limit,  // where a block must end
};

enum class word_offset_status { not_an_address, offset, failed };

// Reads word as an address word. not_an_address: a plain number word, read as it always
// was. offset: value is the file offset the address maps to. failed: an error line naming
// command, the word, the map and why is out, with detail as its detail line.
word_offset_status address_word_offset(run_state& run, std::string_view command, const char* what, const char* word,
                                       offset_use use, const char* detail, std::uint32_t& value);

// A plain number word an offset or limit gave, as the run's map reads it: under the GBA map
// a ROM address (08000000-0DFFFFFF) becomes its file offset; any other value, and every
// value under the other maps, stays as it is.
std::uint32_t gba_number_offset(const run_state& run, std::uint32_t value, offset_use use);

// True when the run's map is GBA's.
bool gba_map(const run_state& run);

// An offset as a report or scan line shows it: "%x" as always, or under --addresses snes
// the address that reads it ($C0:8000), or under --addresses gba the ROM address 08123456
// (eight digits). An offset no address reaches (the copier header,
// past what the map reaches) keeps its hex form, which a script reads as the same offset.
struct shown_offset {
  char text[16];
};
shown_offset show_offset(const run_state& run, std::uint64_t offset);

// Why no map is known, for an error line: "no Game Boy or SNES header found in NAME".
void describe_unknown_map(const run_state& run, char (&text)[512]);

}  // namespace cartpack
