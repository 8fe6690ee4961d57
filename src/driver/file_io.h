// The driver's file and process plumbing, the one place that differs between POSIX and
// Windows: the image as a plain descriptor with positioned reads and writes, file
// identity (device and inode, or volume and file index), outputs opened without
// truncation, side files written under a temporary name and renamed, the standard
// descriptors, and the signals that may stop a run. Paths are UTF-8; Windows takes the
// command line and opens every file in UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

namespace cartpack {

// Which file a descriptor or path leads to, whatever name reached it: a hard link, a
// symlink, ./, ../ and /proc/self/fd/N all give the same identity.
struct file_identity {
  std::uint64_t volume;
  std::uint64_t index;
  bool known;  // false: no such file, or the system could not say
};

bool same_file(const file_identity& a, const file_identity& b);
file_identity identify_descriptor(int descriptor);
file_identity identify_path(const char* path);  // follows symlinks; known is false when nothing is there

// Opens an existing file for reading and writing, never creating or truncating it.
// Returns the descriptor, or -1 with errno set.
int open_image(const char* path);
int open_image_to_read(const char* path);  // for runs that never write into it
// Opens a file to read as a stream (the script, an encode's input); nullptr with errno set.
std::FILE* open_to_read(const char* path);
// True when the descriptor is a regular file (on Windows a disk file): a device, a pipe
// or a folder cannot hold an image that encodes write into.
bool is_regular_file(int descriptor);
bool file_size(int descriptor, std::uint64_t& size);

// What a dry run asks instead of writing: the errno the real run would meet making path,
// or 0 when it could. creation_error is for a file opened for writing and created when
// missing (a decode output); replacement_error for one written under a temporary name
// beside it and renamed over it (a side file, a patch). Neither creates anything.
int creation_error(const char* path);
int replacement_error(const char* path);
// True when path names a regular file (following links), or nothing yet: a file a later
// command reads back as written. A terminal, a pipe or a device is none.
bool holds_data(const char* path);
// The folder path is made in, and its last part, as the name a file would be created under.
void split_path(const char* path, char (&folder)[4096], const char*& last_part);
// Where a file opened for writing through path is made: path itself, or, when path is a
// symbolic link to nothing yet, where the link leads (links to links followed).
void landing_path(const char* path, char (&landing)[4096]);

// Reads until bytes is full or the file ends; returns the count read, or -1 with errno set.
std::ptrdiff_t read_at(int descriptor, std::uint64_t offset, std::span<std::uint8_t> bytes);
// One positioned write of bytes; returns the count written (maybe short), or -1 with errno set.
std::ptrdiff_t write_once_at(int descriptor, std::uint64_t offset, std::span<const std::uint8_t> bytes);
// Writes all of bytes at the descriptor's position, however many calls it takes; false with errno set.
bool write_all(int descriptor, std::span<const std::uint8_t> bytes);
// A read-only mapping of a file's first length bytes, where the system maps files
// (POSIX; on Windows map_file always fails and the caller reads instead). Its pages are
// the system's cache itself: nothing is copied, and only the pages read are touched
// (populate: all of them at once, for a pass over every byte). One mapping is open at a
// time. A file cut shorter while mapped never stops the tool with SIGBUS: from the first
// page read past its new end, the rest of the mapping reads as zeros, and mapping_cut
// says so. False with errno set when nothing was mapped (an empty file, a second map).
struct file_mapping {
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
};
bool map_file(int descriptor, std::size_t length, bool populate, file_mapping& mapping);
bool mapping_cut(const file_mapping& mapping);
void unmap_file(file_mapping& mapping);
bool truncate_file(int descriptor, std::uint64_t size);
bool sync_file(int descriptor);  // to the disk itself, not only the system's cache
bool close_file(int descriptor);

// Opens path for writing, creating it when it does not exist but never truncating it, so
// that it can be compared with the image and the script before anything is lost.
int open_output(const char* path);

// A new file beside final_name (final_name and a unique suffix), open for writing; its
// name goes into temporary_name. Any name the system takes for final_name gets one: where
// the suffix would make the last part or the whole name longer than the system takes
// (255 bytes, and 4095 on Linux or 259 on Windows), the temporary's last part keeps less
// of final_name's instead. -1 with errno set when it cannot be made.
constexpr std::size_t temporary_name_size = 4096;
int create_temporary(const char* final_name, char (&temporary_name)[temporary_name_size]);
// Renames from over to, replacing what to named; false with errno set.
bool replace_file(const char* from, const char* to);
void remove_file(const char* path);

// Windows: replaces argc and argv with the command line as UTF-8, read as the UTF-16 the
// system keeps whatever its code page, so every name reaches the functions here as typed.
// False when an argument is not Unicode text (it holds half of a surrogate pair):
// bad_argument is its index, and argv holds it with U+FFFD in that place, to be shown.
// POSIX: the arguments already are the bytes typed; nothing changes.
bool read_utf8_arguments(int& argc, char**& argv, int& bad_argument);

// Descriptors 0, 1 and 2 that are not open are opened on the null device, so that no file
// the run opens can take their place. closed[n] says which were not open.
void open_missing_standard_descriptors(bool (&closed)[3]);

// SIGINT and SIGTERM only ask the run to stop, between commands and before each write of
// the steps after the script; one the tool was started with ignored stays ignored.
// SIGPIPE and SIGXFSZ are ignored, so a closed pipe or a file size limit is a failed write
// the job reports. On Windows Ctrl-C and Ctrl-Break ask the same as SIGINT (reported as
// SIGINT and SIGBREAK).
void install_signal_handlers();
int stop_signal();  // the signal that asked the run to stop, or 0
const char* signal_name(int signal);

}  // namespace cartpack
