// The files a dry run would have written, held in memory instead: decoded outputs and
// side files, each under the name the real run would have given it on the disk, so that
// a later command of the same run reads what the real run would have read there.
//   written through an open   a file that is there: its identity (volume and index),
//                             whatever name reached it; a file that is not: where it
//                             would be made (its folder's identity and its last part,
//                             a symbolic link followed to where it leads)
//   written by a rename       the name itself, a new file (a link there is replaced)
// A name this run gave a file is found before what the disk says is there.
// The bound is set here; a dry run that would hold more cannot tell what the rest of its
// script would do, and stops there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/file_io.h"
#include "driver/script.h"

namespace cartpack {

struct run_state;

constexpr std::size_t held_file_limit = 4096;
constexpr std::size_t held_bytes_limit = 16777216;

// Long enough for the last part of any name a script gives, ".enc" included.
constexpr std::size_t last_part_size = longest_word + sizeof ".enc";

struct held_name {
  file_identity identity;          // the file's, or its folder's when it is not there
  char last_part[last_part_size];  // empty when identity is the file's
};

// A file held in the run's buffers: its entry in held_files, its bytes in held_bytes.
struct held_file {
  held_name name;
  std::size_t start;     // its bytes in held_bytes
  std::size_t length;
  std::size_t capacity;  // room it owns there, reused when it is written again
};

// How much of the run's held_files and held_bytes the run has filled.
struct held_file_state {
  std::size_t count = 0;
  std::size_t bytes_used = 0;
};

enum class hold_status {
  held,
  not_a_file,  // a terminal, a pipe or a device: written, never read back as a file
  no_room,     // past the bound: nothing held
};

enum class written_by { open, rename };

// Holds bytes as what path would contain, replacing what was held for it before.
hold_status hold_file(run_state& run, const char* path, written_by way, std::span<const std::uint8_t> bytes);

// The bytes held for path: false when none are (the file itself is read).
bool find_held_file(run_state& run, const char* path, std::span<const std::uint8_t>& bytes);

}  // namespace cartpack
