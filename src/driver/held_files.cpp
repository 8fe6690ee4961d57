// The dry run's files in memory; see held_files.h.
#include "driver/held_files.h"

#include <algorithm>
#include <cstring>

#include "driver/file_io.h"
#include "driver/run.h"

namespace cartpack {
namespace {

bool same_part(const char* a, const char* b) {
#ifdef _WIN32
  // Windows names match whatever their case.
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
#else
  return std::strcmp(a, b) == 0;
#endif
}

// The name path gives a file in its folder, the last part as it stands (no link followed).
bool own_name(const char* path, held_name& name) {
  char folder[4096];
  const char* last_part = nullptr;
  split_path(path, folder, last_part);
  name.identity = identify_path(folder);
  if (!name.identity.known || std::strlen(last_part) >= last_part_size) return false;
  std::memcpy(name.last_part, last_part, std::strlen(last_part) + 1);
  return true;
}

held_file* find(run_state& run, const held_name& name) {
  for (std::size_t i = 0; i < run.held.count; ++i) {
    held_file& file = run.buffers.held_files[i];
    if (same_file(file.name.identity, name.identity) && same_part(file.name.last_part, name.last_part)) return &file;
  }
  return nullptr;
}

// The held file a read or an open of path reaches: the name itself when this run gave it
// a file, else the file there, else where an open would make it. name is set to the
// last of these, under which an open that finds nothing held would hold it.
held_file* reached(run_state& run, const char* path, held_name& name, bool& named) {
  named = own_name(path, name);
  if (named) {
    if (held_file* const file = find(run, name)) return file;
  }
  name.identity = identify_path(path);
  name.last_part[0] = '\0';
  if (!name.identity.known) {
    char landing[4096];
    landing_path(path, landing);
    named = own_name(landing, name);
    return named ? find(run, name) : nullptr;
  }
  named = true;
  return find(run, name);
}

}  // namespace

hold_status hold_file(run_state& run, const char* path, written_by way, std::span<const std::uint8_t> bytes) {
  held_file_state& held = run.held;
  held_name name;
  bool named = false;
  held_file* file = nullptr;
  if (way == written_by::rename) {
    named = own_name(path, name);
    if (named) file = find(run, name);
  } else {
    if (!holds_data(path)) return hold_status::not_a_file;
    file = reached(run, path, name, named);
  }
  if (file == nullptr && !named) return hold_status::not_a_file;
  if (file == nullptr || file->capacity < bytes.size()) {
    // New room at the end; a file's old room is left behind when it outgrows it.
    if (held_bytes_limit - held.bytes_used < bytes.size()) return hold_status::no_room;
    if (file == nullptr) {
      if (held.count == held_file_limit) return hold_status::no_room;
      file = &run.buffers.held_files[held.count++];
      file->name = name;
    }
    file->start = held.bytes_used;
    file->capacity = bytes.size();
    held.bytes_used += bytes.size();
  }
  std::ranges::copy(bytes, run.buffers.held_bytes.begin() + static_cast<std::ptrdiff_t>(file->start));
  file->length = bytes.size();
  return hold_status::held;
}

bool find_held_file(run_state& run, const char* path, std::span<const std::uint8_t>& bytes) {
  held_name name;
  bool named = false;
  const held_file* const file = reached(run, path, name, named);
  if (file == nullptr) return false;
  bytes = std::span(run.buffers.held_bytes).subspan(file->start, file->length);
  return true;
}

}  // namespace cartpack
