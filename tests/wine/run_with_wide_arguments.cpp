// Test helper for the Windows build, run under wine: starts a program with a command
// line that no UTF-8 text can carry, as a Windows program may, and exits with its
// status. In each argument \uXXXX stands for the UTF-16 unit XXXX, so an argument may hold
// any character, or half of a surrogate pair. The program shares this one's standard
// handles. Usage: run_with_wide_arguments PROGRAM ARGUMENT...
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

wchar_t command_line[32768];
std::size_t used = 0;

bool put(wchar_t unit) {
  if (std::size(command_line) - 1 - used < 1) return false;
  command_line[used++] = unit;
  return true;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One argument in quotes, its escapes as the units they stand for. The cases hold no
// quote, and no backslash before one, which a quoted argument would have to escape.
bool put_argument(const char* argument) {
  if (used > 0 && !put(L' ')) return false;
  if (!put(L'"')) return false;
  for (const char* c = argument; *c != '\0';) {
    if (c[0] == '\\' && c[1] == 'u' && is_hex(c[2]) && is_hex(c[3]) && is_hex(c[4]) && is_hex(c[5])) {
      const char digits[5] = {c[2], c[3], c[4], c[5], '\0'};
      if (!put(static_cast<wchar_t>(std::strtoul(digits, nullptr, 16)))) return false;
      c += 6;
      continue;
    }
    if (*c == '"' || (*c == '\\' && c[1] == '\0')) return false;
    if (!put(static_cast<wchar_t>(static_cast<unsigned char>(*c)))) return false;
    ++c;
  }
  return put(L'"');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: run_with_wide_arguments PROGRAM ARGUMENT...\n", stderr);
    return 125;
  }
  for (int i = 1; i < argc; ++i) {
    if (!put_argument(argv[i])) {
      std::fprintf(stderr, "run_with_wide_arguments: cannot pass the argument %s\n", argv[i]);
      return 125;
    }
  }
  command_line[used] = L'\0';

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (CreateProcessW(nullptr, command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) == 0) {
    std::fprintf(stderr, "run_with_wide_arguments: cannot start %s: error %lu\n", argv[1], GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
