// File and process plumbing for POSIX and for Windows (mingw-w64); see file_io.h.
#include "driver/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace cartpack {
namespace {

// Set by a signal handler, and on Windows by the console's handler thread: a lock-free
// atomic is safe in both.
std::atomic<int> requested_stop = 0;
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signal) { requested_stop.store(signal); }

// The longest name the system opens, and the longest last part of one. Windows' calls
// that take narrow names stop at MAX_PATH with its zero.
#ifdef _WIN32
constexpr std::size_t longest_name = MAX_PATH - 1;
constexpr std::size_t longest_part = 255;
bool is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }
#else
constexpr std::size_t longest_name = PATH_MAX - 1;
constexpr std::size_t longest_part = NAME_MAX;
bool is_separator(char c) { return c == '/'; }
#endif
static_assert(longest_name < temporary_name_size);

// Writes into temporary_name final_name's folder, as much of its last part as leaves room,
// and suffix. The last part is cut where a longer name would pass longest_part or
// longest_name, and never inside a UTF-8 sequence. False with errno ENAMETOOLONG when
// final_name itself is too long, or its folder's name is so near the limit that the
// suffix alone would pass it.
bool name_temporary(const char* final_name, const char* suffix, char (&temporary_name)[temporary_name_size]) {
  const std::size_t length = std::strlen(final_name);
  const std::size_t suffix_length = std::strlen(suffix);
  std::size_t folder_length = length;
  while (folder_length > 0 && !is_separator(final_name[folder_length - 1])) --folder_length;
  // A longer name than the usual limit that the system still takes (a Windows \\?\ name)
  // may have a temporary as long as the buffer holds.
  const std::size_t limit = length <= longest_name ? longest_name : temporary_name_size - 1;
  if (length > limit || suffix_length > longest_part || limit - folder_length < suffix_length) {
    errno = ENAMETOOLONG;
    return false;
  }
  const std::size_t room = std::min(longest_part, limit - folder_length) - suffix_length;
  std::size_t kept = std::min(length - folder_length, room);
  const auto continues = [&](std::size_t i) { return (static_cast<unsigned char>(final_name[i]) & 0xc0) == 0x80; };
  while (kept > 0 && folder_length + kept < length && continues(folder_length + kept)) --kept;
  std::memcpy(temporary_name, final_name, folder_length + kept);
  std::memcpy(temporary_name + folder_length + kept, suffix, suffix_length + 1);
  return true;
}

}  // namespace

bool same_file(const file_identity& a, const file_identity& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

int stop_signal() { return requested_stop.load(); }

void split_path(const char* path, char (&folder)[4096], const char*& last_part) {
  const std::size_t length = std::strlen(path);
  std::size_t separator = length;
  for (std::size_t i = 0; i < length; ++i) {
#ifdef _WIN32
    if (path[i] == '/' || path[i] == '\\' || (i == 1 && path[i] == ':')) separator = i;
#else
    if (path[i] == '/') separator = i;
#endif
  }
  if (separator == length) {
    std::snprintf(folder, sizeof folder, ".");
    last_part = path;
    return;
  }
  // "/a.bin" is made in "/", "c:a.bin" in "c:", "c:\\a.bin" in "c:\\", "dir/a.bin" in "dir".
  const bool keep_separator = separator == 0 || path[separator] == ':' || (separator == 2 && path[1] == ':');
  const std::size_t folder_length = std::min(separator + (keep_separator ? 1 : 0), sizeof folder - 1);
  std::memcpy(folder, path, folder_length);
  folder[folder_length] = '\0';
  last_part = path + separator + 1;
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#ifdef SIGBREAK
    case SIGBREAK:
      return "SIGBREAK (Ctrl-Break)";
#endif
    default:
      return "a signal";
  }
}

#ifdef _WIN32

namespace {

HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

file_identity identify_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0) return {0, 0, false};
  return {information.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow, true};
}

// The errno closest to a Windows error, for the reasons error lines give.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// A path in UTF-16 units with its terminating zero, the most Windows takes.
constexpr std::size_t wide_path_size = 32768;

// The UTF-8 path as the UTF-16 the wide file functions take, so that every name works
// whatever the system's code page. False with errno set: EILSEQ when path is not UTF-8
// (a script saved in another encoding), ENAMETOOLONG when it does not fit.
bool widen(const char* path, wchar_t (&wide)[wide_path_size]) {
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, static_cast<int>(wide_path_size)) > 0) {
    return true;
  }
  errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EILSEQ;
  return false;
}

int open_wide(const char* path, int flags) {
  wchar_t wide[wide_path_size];
  return widen(path, wide) ? _wopen(wide, flags, _S_IREAD | _S_IWRITE) : -1;
}

// The command line as UTF-8. Windows keeps at most 32767 UTF-16 units of it; each unit
// is at most three bytes of UTF-8 (a surrogate pair is four for two), and each argument
// takes at least two units (a character and a space, or "") and one zero here.
constexpr std::size_t command_line_size = 32768;
constexpr std::size_t most_arguments = command_line_size / 2 + 1;
struct utf8_command_line {
  char text[3 * command_line_size + most_arguments];
  char* arguments[most_arguments + 1];
};
utf8_command_line command_line;

}  // namespace

file_identity identify_descriptor(int descriptor) { return identify_handle(handle_of(descriptor)); }

file_identity identify_path(const char* path) {
  wchar_t wide[wide_path_size];
  if (!widen(path, wide)) return {0, 0, false};
  // Backup semantics let a folder be opened too; no access is asked for, only its identity.
  const HANDLE handle = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {0, 0, false};
  const file_identity identity = identify_handle(handle);
  CloseHandle(handle);
  return identity;
}

int open_image(const char* path) { return open_wide(path, _O_RDWR | _O_BINARY); }

int open_image_to_read(const char* path) { return open_wide(path, _O_RDONLY | _O_BINARY); }

std::FILE* open_to_read(const char* path) {
  wchar_t wide[wide_path_size];
  return widen(path, wide) ? _wfopen(wide, L"rb") : nullptr;
}

bool is_regular_file(int descriptor) { return GetFileType(handle_of(descriptor)) == FILE_TYPE_DISK; }

bool file_size(int descriptor, std::uint64_t& size) {
  const __int64 length = _filelengthi64(descriptor);
  if (length < 0) return false;
  size = static_cast<std::uint64_t>(length);
  return true;
}

namespace {

// The status of a UTF-8 path: false with errno set when there is none.
bool stat_wide(const char* path, struct _stat64& status) {
  wchar_t wide[wide_path_size];
  return widen(path, wide) && _wstat64(wide, &status) == 0;
}

// The errno making a file in path's folder meets: the folder must be there and be one.
int folder_error(const char* path) {
  char folder[4096];
  const char* last_part = nullptr;
  split_path(path, folder, last_part);
  struct _stat64 status;
  if (!stat_wide(folder, status)) return errno;
  return (status.st_mode & _S_IFDIR) != 0 ? 0 : ENOENT;
}

}  // namespace

// Windows opens no folder as a file: a folder as output is "Permission denied" there.
int creation_error(const char* path) {
  struct _stat64 status;
  if (stat_wide(path, status)) {
    if ((status.st_mode & _S_IFDIR) != 0) return EACCES;
    wchar_t wide[wide_path_size];
    return widen(path, wide) && _waccess(wide, 2) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  return folder_error(path);
}

int replacement_error(const char* path) {
  struct _stat64 status;
  if (stat_wide(path, status)) {
    if ((status.st_mode & _S_IFDIR) != 0) return EACCES;
  } else if (errno != ENOENT) {
    return errno;
  }
  return folder_error(path);
}

void landing_path(const char* path, char (&landing)[4096]) { std::snprintf(landing, sizeof landing, "%s", path); }

bool holds_data(const char* path) {
  struct _stat64 status;
  if (!stat_wide(path, status)) return errno == ENOENT;
  return (status.st_mode & _S_IFREG) != 0;
}

std::ptrdiff_t read_at(int descriptor, std::uint64_t offset, std::span<std::uint8_t> bytes) {
  if (_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int count = _read(descriptor, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (count < 0) return -1;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<std::ptrdiff_t>(done);
}

std::ptrdiff_t write_once_at(int descriptor, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
  return _write(descriptor, bytes.data(), static_cast<unsigned>(bytes.size()));
}

bool write_all(int descriptor, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int count = _write(descriptor, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (count <= 0) {
      if (count == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

bool truncate_file(int descriptor, std::uint64_t size) {
  return _chsize_s(descriptor, static_cast<__int64>(size)) == 0;
}

// The plain read path serves every pass over the image here.
bool map_file(int, std::size_t, bool, file_mapping& mapping) {
  mapping = {};
  errno = ENOSYS;
  return false;
}

bool mapping_cut(const file_mapping&) { return false; }

void unmap_file(file_mapping& mapping) { mapping = {}; }

bool sync_file(int descriptor) {
  if (FlushFileBuffers(handle_of(descriptor)) != 0) return true;
  errno = errno_of(GetLastError());
  return false;
}

bool close_file(int descriptor) { return _close(descriptor) == 0; }

int open_output(const char* path) { return open_wide(path, _O_WRONLY | _O_CREAT | _O_BINARY); }

int create_temporary(const char* final_name, char (&temporary_name)[temporary_name_size]) {
  const unsigned process = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%x-%u.tmp", process, attempt);
    if (!name_temporary(final_name, suffix, temporary_name)) return -1;
    const int descriptor =
        open_wide(temporary_name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

bool replace_file(const char* from, const char* to) {
  wchar_t wide_from[wide_path_size];
  wchar_t wide_to[wide_path_size];
  if (!widen(from, wide_from) || !widen(to, wide_to)) return false;
  if (MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return true;
  errno = errno_of(GetLastError());
  return false;
}

void remove_file(const char* path) {
  wchar_t wide[wide_path_size];
  if (widen(path, wide)) _wunlink(wide);
}

bool read_utf8_arguments(int& argc, char**& argv, int& bad_argument) {
  int count = 0;
  wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // When the system cannot split it, or it holds more than fits here, the code page's
  // arguments stay as they were.
  if (wide == nullptr) return true;
  if (count < 1 || static_cast<std::size_t>(count) > most_arguments) {
    LocalFree(wide);
    return true;
  }
  bad_argument = 0;
  std::size_t used = 0;
  for (int i = 0; i < count; ++i) {
    char* const text = command_line.text + used;
    const int room = static_cast<int>(sizeof command_line.text - used);
    // The program's own name opens nothing: it may keep a U+FFFD.
    const DWORD strict = i > 0 ? WC_ERR_INVALID_CHARS : 0;
    int length = WideCharToMultiByte(CP_UTF8, strict, wide[i], -1, text, room, nullptr, nullptr);
    if (length == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION) {
      if (bad_argument == 0) bad_argument = i;
      length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text, room, nullptr, nullptr);
    }
    if (length == 0) {
      LocalFree(wide);
      return true;
    }
    command_line.arguments[i] = text;
    used += static_cast<std::size_t>(length);
  }
  command_line.arguments[count] = nullptr;
  LocalFree(wide);
  argc = count;
  argv = command_line.arguments;
  return bad_argument == 0;
}

void open_missing_standard_descriptors(bool (&closed)[3]) {
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    closed[descriptor] = _get_osfhandle(descriptor) < 0;
    if (!closed[descriptor]) continue;
    const int null_device = _open("NUL", _O_RDWR | _O_BINARY);
    if (null_device >= 0 && null_device != descriptor) {
      _dup2(null_device, descriptor);
      _close(null_device);
    }
  }
}

namespace {

// Runs on a thread of its own, which the system starts for each event. Ctrl-C and
// Ctrl-Break ask the run to stop as SIGINT does; TRUE keeps the process alive to do so.
// The system calls no handler for a Ctrl-C the process was started to ignore (a parent's
// SetConsoleCtrlHandler(NULL, TRUE), or a new process group), so that stays ignored.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      requested_stop.store(SIGINT);
      return TRUE;
    case CTRL_BREAK_EVENT:
      requested_stop.store(SIGBREAK);
      return TRUE;
    default:
      return FALSE;  // closing the console, logging off: the system's own handling
  }
}

}  // namespace

void install_signal_handlers() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
  std::signal(SIGTERM, on_stop_signal);
}

#else

file_identity identify_descriptor(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return {0, 0, false};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

file_identity identify_path(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return {0, 0, false};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

int open_image(const char* path) { return open(path, O_RDWR | O_CLOEXEC); }

// Non-blocking, so a pipe given as the image is found out as no regular file, not waited on.
int open_image_to_read(const char* path) { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

std::FILE* open_to_read(const char* path) { return std::fopen(path, "rb"); }

bool is_regular_file(int descriptor) {
  struct stat status;
  return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

bool file_size(int descriptor, std::uint64_t& size) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

namespace {

// The errno making a file in path's folder meets: the folder must be there, be a folder,
// and take new names (write and search permission).
int folder_error(const char* path) {
  char folder[4096];
  const char* last_part = nullptr;
  split_path(path, folder, last_part);
  struct stat status;
  if (stat(folder, &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  return access(folder, W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

void landing_path(const char* path, char (&landing)[4096]) {
  std::snprintf(landing, sizeof landing, "%s", path);
  // As many links as the system itself follows before it gives up.
  for (int link = 0; link < 40; ++link) {
    struct stat status;
    if (lstat(landing, &status) != 0 || !S_ISLNK(status.st_mode) || stat(landing, &status) == 0) return;
    char target[4096];
    const ssize_t length = readlink(landing, target, sizeof target - 1);
    if (length < 0) return;
    target[length] = '\0';
    if (target[0] == '/') {
      std::snprintf(landing, sizeof landing, "%s", target);
    } else {
      char folder[4096];
      const char* last_part = nullptr;
      split_path(landing, folder, last_part);
      const std::size_t folder_length = std::strlen(folder);
      if (folder_length + 1 + static_cast<std::size_t>(length) >= sizeof landing) return;
      char joined[4096];
      std::memcpy(joined, folder, folder_length);
      joined[folder_length] = '/';
      std::memcpy(joined + folder_length + 1, target, static_cast<std::size_t>(length) + 1);
      std::memcpy(landing, joined, sizeof landing);
    }
  }
}

int creation_error(const char* path) {
  struct stat status;
  if (stat(path, &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    return access(path, W_OK) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  char landing[4096];
  landing_path(path, landing);
  return folder_error(landing);
}

int replacement_error(const char* path) {
  struct stat status;
  if (stat(path, &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
  } else if (errno != ENOENT) {
    return errno;
  }
  return folder_error(path);
}

bool holds_data(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return errno == ENOENT;
  return S_ISREG(status.st_mode);
}

std::ptrdiff_t read_at(int descriptor, std::uint64_t offset, std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count =
        pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (count < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<std::ptrdiff_t>(done);
}

std::ptrdiff_t write_once_at(int descriptor, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  for (;;) {
    const ssize_t count = pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (count >= 0 || errno != EINTR) return count;
  }
}

bool write_all(int descriptor, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

bool truncate_file(int descriptor, std::uint64_t size) { return ftruncate(descriptor, static_cast<off_t>(size)) == 0; }

namespace {

// The one open mapping, as the bus error handler finds it: where it lies, the page size,
// whether it was cut, and the handler it took the place of.
std::atomic<std::uintptr_t> mapped_start = 0;
std::atomic<std::uintptr_t> mapped_end = 0;
std::atomic<std::uintptr_t> mapped_page_size = 0;
std::atomic<bool> mapped_cut = false;
struct sigaction bus_action_before = {};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A read of a page past the end of a mapped file that was cut shorter: anonymous zero
// pages replace the rest of the mapping, and the read runs again and finds zeros. mmap
// is the bare system call, which is safe here though POSIX does not list it.
extern "C" void on_bus_error(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::uintptr_t start = mapped_start.load();
  const std::uintptr_t end = mapped_end.load();
  const bool fault = info->si_code > 0;  // raised by the hardware, not sent by a process
  if (fault && at >= start && at < end) {
    const std::uintptr_t page = at & ~(mapped_page_size.load() - 1);
    void* const zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      mapped_cut.store(true);
      return;
    }
  }
  // Any other bus error does what it would do with no mapping open: a fault happens again
  // as the handler returns, a signal sent is sent again.
  sigaction(SIGBUS, &bus_action_before, nullptr);
  if (!fault) raise(signal);
}

}  // namespace

bool map_file(int descriptor, std::size_t length, bool populate, file_mapping& mapping) {
  mapping = {};
  if (length == 0 || mapped_end.load() != 0) {
    errno = length == 0 ? EINVAL : EBUSY;
    return false;
  }
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  if (populate) flags |= MAP_POPULATE;
#else
  static_cast<void>(populate);
#endif
  void* const start = mmap(nullptr, length, PROT_READ, flags, descriptor, 0);
  if (start == MAP_FAILED) return false;
  const long page_size = sysconf(_SC_PAGESIZE);
  mapped_page_size.store(static_cast<std::uintptr_t>(page_size > 0 ? page_size : 4096));
  mapped_cut.store(false);
  mapped_start.store(reinterpret_cast<std::uintptr_t>(start));
  mapped_end.store(reinterpret_cast<std::uintptr_t>(start) + length);
  struct sigaction on_bus = {};
  on_bus.sa_sigaction = on_bus_error;
  on_bus.sa_flags = SA_SIGINFO;
  sigemptyset(&on_bus.sa_mask);
  if (sigaction(SIGBUS, &on_bus, &bus_action_before) != 0) {
    const int reason = errno;
    munmap(start, length);
    mapped_start.store(0);
    mapped_end.store(0);
    errno = reason;
    return false;
  }
  mapping = {static_cast<const std::uint8_t*>(start), length};
  return true;
}

bool mapping_cut(const file_mapping& mapping) { return mapping.bytes != nullptr && mapped_cut.load(); }

void unmap_file(file_mapping& mapping) {
  if (mapping.bytes == nullptr) return;
  munmap(const_cast<std::uint8_t*>(mapping.bytes), mapping.length);
  mapped_start.store(0);
  mapped_end.store(0);
  sigaction(SIGBUS, &bus_action_before, nullptr);
  mapping = {};
}

bool sync_file(int descriptor) { return fsync(descriptor) == 0; }

bool close_file(int descriptor) { return close(descriptor) == 0; }

int open_output(const char* path) { return open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666); }

int create_temporary(const char* final_name, char (&temporary_name)[temporary_name_size]) {
  // mkstemp makes the X's unique, however much of the last part was kept.
  if (!name_temporary(final_name, ".XXXXXX", temporary_name)) return -1;
  const int descriptor = mkstemp(temporary_name);
  if (descriptor < 0) return -1;
  // mkstemp makes the file for its owner alone; a side file gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  return descriptor;
}

bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

void remove_file(const char* path) { unlink(path); }

bool read_utf8_arguments(int&, char**&, int&) { return true; }

void open_missing_standard_descriptors(bool (&closed)[3]) {
  // Each open takes the lowest free descriptor, so going up from 0 fills exactly the gaps.
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    closed[descriptor] = fcntl(descriptor, F_GETFD) < 0 && errno == EBADF;
    if (closed[descriptor]) {
      const int null_device = open("/dev/null", O_RDWR);
      if (null_device >= 0 && null_device != descriptor) {
        dup2(null_device, descriptor);
        close(null_device);
      }
    }
  }
}

void install_signal_handlers() {
  struct sigaction stop = {};
  stop.sa_handler = on_stop_signal;
  sigemptyset(&stop.sa_mask);
  // No SA_RESTART: a script read from a terminal or a pipe returns at once with EINTR,
  // so the run stops without waiting for more input.
  stop.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM}) {
    // A signal the tool was started with ignored (a background job of a shell script
    // ignores SIGINT) stays ignored, as in every other tool of the system.
    struct sigaction inherited = {};
    if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal, &stop, nullptr);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

#endif

}  // namespace cartpack
