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

namespace cartpack {

constexpr std::size_t held_file_limit = 4096;
constexpr std::size_t held_bytes_limit = 16777216;

enum class hold_status {
  held,
  not_a_file,  // a terminal, a pipe or a device: written, never read back as a file
  no_room,     // past the bound: nothing held
};

enum class written_by { open, rename };

// Holds bytes as what path would contain, replacing what was held for it before.
hold_status hold_file(const char* path, written_by way, std::span<const std::uint8_t> bytes);

// The bytes held for path: false when none are (the file itself is read).
bool find_held_file(const char* path, std::span<const std::uint8_t>& bytes);

}  // namespace cartpack
