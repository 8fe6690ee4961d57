// The run's address map and the address words; see addresses.h.
#include "driver/addresses.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "driver/image.h"
#include "driver/notice.h"
#include "driver/run.h"

namespace cartpack {
namespace {

// The headers lie in the first 40ffc0 + 40 bytes of the ROM (ExHiROM's is the last), the
// copier header in front of them: no more of the image is read to find the map.
constexpr std::size_t header_reach = 0x410000 + copier_header_size;

// Narrows to what %x takes; a value of 32 bits or more would print only its low 32 bits.
unsigned hex(std::uint64_t value) { return static_cast<unsigned>(value); }

// "LoROM" or "LoROM behind a 512-byte copier header".
struct map_words {
  // The copier suffix takes 32 characters, which leaves 63 for the map's name before snprintf cuts
  // the text.
  char text[96];
};

// Returned by value, so the text stays valid in the caller for as long as its error line needs it.
// The name is printed with its length, since a string_view need not end in a zero.
map_words describe_map(const image_layout& layout) {
  map_words words{};
  const std::string_view name = address_map_name(layout.mapping);
  std::snprintf(words.text, sizeof words.text, "%.*s%s", static_cast<int>(name.size()), name.data(),
                layout.copier_size != 0 ? " behind a 512-byte copier header" : "");
  return words;
}

}  // namespace

// The flag is set before anything is printed and whether or not a note applies, so later calls
// return at once. address_word_offset calls this only after it has found the map known, as the
// second note names the map's header.
void say_address_notes(run_state& run) {
  address_state& state = run.addresses;
  if (state.notes_said) return;
  state.notes_said = true;
  if (state.copier_assumed) {
    report_status(run, "Addresses",
                  "%s is whole 32 KiB banks plus 512 bytes: SNES addresses are read past a 512-byte copier header "
                  "(--no-copier-header reads them from the file's start)",
                  run.image.rom_path);
  }
  if (state.emulators.read_elsewhere) {
    const std::string_view read_as = mapping_name(state.emulators.mapping);
    const std::string_view name = address_map_name(state.layout.mapping);
    report_status(run, "Addresses",
                  "warning: emulators read an image over 4 MiB as %.*s and take the header at %x; addresses are read "
                  "by the %.*s header found (--map names the other)",
                  static_cast<int>(read_as.size()), read_as.data(), hex(state.emulators.offset),
                  static_cast<int>(name.size()), name.data());
  }
}

// Works in a fixed order: the size first, since the size rule needs it, then the copier header,
// since detection must know how far to skip, then the map. An image whose size can't be had counts
// as 0 bytes.
void settle_address_map(run_state& run) {
  address_state& state = run.addresses;
  const run_settings& settings = run.settings;
  std::uint64_t size = run.image.starting_size;
  if (!run.image.starting_size_known && !image_size(run, size)) size = 0;
  bool copier = false;
  switch (settings.copier) {
    case copier_choice::present: copier = true; break;
    case copier_choice::absent: copier = false; break;
    case copier_choice::by_size:
      copier = looks_copier_headered(size);
      state.copier_assumed = copier;
      break;
  }
  // The layout is filled in before the map is known: detection takes copier_size from it, and
  // settings.mapping stands only until a header found replaces it.
  state.layout = {settings.mapping, copier ? copier_header_size : 0, static_cast<std::size_t>(size)};
  // With --map no header is read, so emulators keeps read_elsewhere false and the warning about
  // emulators stays silent.
  if (settings.map_given) {
    state.known = true;
    return;
  }
  // Mapped where it can be, so that only the pages the detection looks at are read.
  const image_bytes start(run, std::min<std::uint64_t>(size, header_reach), run.buffers.scan_buffer, false);
  if (!start.read()) return;  // the map stays unknown; an address word says so
  const map_detection found = detect_address_map(start.bytes(), state.layout.copier_size);
  // Both are stored before the early return, because describe_unknown_map chooses its wording from
  // them when no map was found. A failed read never gets here and leaves not_found, which gives
  // the "no header" wording.
  state.detection = found.status;
  state.map_mode = found.map_mode;
  if (found.status != detection_status::found) return;
  state.known = true;
  state.layout.mapping = found.mapping;
  state.emulators = found.emulators;
}

void describe_unknown_map(const run_state& run, char (&text)[512]) {
  const address_state& state = run.addresses;
  if (state.detection == detection_status::chip_mapping) {
    std::snprintf(text, sizeof text,
                  "the header of %s names a chip's mapping (map mode %02x) that none of the maps here follows",
                  run.image.rom_path, state.map_mode);
    return;
  }
  std::snprintf(text, sizeof text, "no Game Boy or SNES header is found in %s", run.image.rom_path);
}

// Goes from parsing the word, through the check that a map is known, to mapping the address. value
// is written only when the result is offset; each failed result has put out its error line first.
word_offset_status address_word_offset(run_state& run, std::string_view command, const char* what, const char* word,
                                       offset_use use, const char* detail, std::uint32_t& value) {
  const address_word parsed = parse_address_word(word);
  // Returns before the map is looked at, so plain number words work with no map known and bring
  // out no notes.
  if (parsed.status != address_word_status::address) return word_offset_status::not_an_address;
  const int command_length = static_cast<int>(command.size());
  address_state& state = run.addresses;
  if (!state.known) {
    char why[512];
    describe_unknown_map(run, why);
    report_error_detail(run, detail,
                        "%.*s: the %s %s is an address, but the image's map is not known: %s; name it with --map %.*s; "
                        "the command did not run",
                        command_length, command.data(), what, word, why, static_cast<int>(bank_map_words.size()),
                        bank_map_words.data());
    return word_offset_status::failed;
  }
  say_address_notes(run);
  // Works on a copy with the image's size as it is now, because an earlier encode may have grown
  // the image since the map was settled. If the size can't be read, the starting size stays.
  image_layout layout = state.layout;
  std::uint64_t size = 0;
  if (image_size(run, size)) layout.image_size = static_cast<std::size_t>(size);
  const offset_result mapped = to_offset(layout, parsed.value);
  const map_words map = describe_map(layout);
  // Past the end is an error for a read alone. In an image of 80000 bytes (hex), an address that
  // maps to 90000 gives a write or a limit the value 90000, while a read goes on to the error
  // below.
  if (mapped.status == address_status::rom || (mapped.status == address_status::past_end && use != offset_use::read)) {
    value = static_cast<std::uint32_t>(mapped.offset);
    return word_offset_status::offset;
  }
  if (mapped.status == address_status::past_end) {
    report_error_detail(run, detail,
                        "%.*s: the %s %s is %x under %s, past the image's end (%x bytes); the command did not run",
                        command_length, command.data(), what, word, hex(mapped.offset), map.text, hex(layout.image_size));
  } else {
    const std::string_view reason = address_status_reason(mapped.status, layout.mapping);
    report_error_detail(run, detail, "%.*s: the %s %s reads no byte of ROM under %s: %.*s; the command did not run",
                        command_length, command.data(), what, word, map.text, static_cast<int>(reason.size()),
                        reason.data());
  }
  return word_offset_status::failed;
}

bool gba_map(const run_state& run) {
  return run.addresses.known && run.addresses.layout.mapping == address_map::gba;
}

// The result goes to a local, so a value that gba_word_offset refuses comes back unchanged. Limits
// are flagged to it apart from the other uses.
std::uint32_t gba_number_offset(const run_state& run, std::uint32_t value, offset_use use) {
  std::uint32_t offset = 0;
  if (gba_map(run) && gba_word_offset(value, use == offset_use::limit, offset)) return offset;
  return value;
}

// Looks at the options alone: a map found from the header doesn't change how the scan reads, and
// true doesn't mean that the map is known.
bool scan_uses_map(const run_state& run) {
  return run.settings.map_given || run.settings.copier != copier_choice::by_size;
}

// Tries the GBA form, then the SNES form, and falls through to plain hex whenever the option is
// off, the map doesn't fit or no address reaches the offset. The limit is tested before the SNES
// branch narrows the offset to size_t.
shown_offset show_offset(const run_state& run, std::uint64_t offset) {
  shown_offset shown{};
  std::uint32_t rom_address = 0;
  if (run.settings.gba_addresses && gba_map(run) && gba_address_of(static_cast<std::size_t>(offset), rom_address)) {
    std::snprintf(shown.text, sizeof shown.text, "%08x", static_cast<unsigned>(rom_address));
    return shown;
  }
  if (run.settings.snes_addresses && run.addresses.known && offset <= image_limit) {
    const address_result address = to_address(run.addresses.layout, static_cast<std::size_t>(offset));
    if (address.status == reach_status::reached) {
      const address_text text = format_address(address.address);
      std::snprintf(shown.text, sizeof shown.text, "%s", text.text);
      return shown;
    }
  }
  std::snprintf(shown.text, sizeof shown.text, "%x", hex(offset));
  return shown;
}

}  // namespace cartpack
