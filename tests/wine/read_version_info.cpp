// Test helper for the Windows build, run under wine: prints what Windows reads from a
// program's resources, one "Name: value" line each: the version numbers and strings
// Explorer shows in the file's properties, whether the loader makes an activation context
// from its manifest (on Windows a program whose manifest it cannot read does not start),
// and then the manifest itself. Exit status 0 when all of them could be read, 1 otherwise.
// Usage: read_version_info PROGRAM
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

constexpr WORD manifest_id = 1;  // CREATEPROCESS_MANIFEST_RESOURCE_ID

// US English, Unicode: the one string table the program's resource holds.
bool print_string(const void* block, const char* name) {
  char path[128];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\040904b0\\%s", name);
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block, path, &value, &length) == FALSE || length == 0) {
    std::printf("%s: (none)\n", name);
    return false;
  }
  std::printf("%s: %s\n", name, static_cast<const char*>(value));
  return true;
}

// A version as its four 16-bit parts, most significant first.
void print_numbers(const char* name, DWORD high, DWORD low) {
  std::printf("%s: %u.%u.%u.%u\n", name, static_cast<unsigned>(high >> 16), static_cast<unsigned>(high & 0xffff),
              static_cast<unsigned>(low >> 16), static_cast<unsigned>(low & 0xffff));
}

bool print_version_info(const char* program) {
  static char block[65536];
  const DWORD size = GetFileVersionInfoSizeA(program, nullptr);
  if (size == 0 || size > sizeof block || GetFileVersionInfoA(program, 0, size, block) == FALSE) {
    std::printf("VERSIONINFO: (none, error %lu)\n", GetLastError());
    return false;
  }
  void* fixed = nullptr;
  UINT length = 0;
  bool all = true;
  if (VerQueryValueA(block, "\\", &fixed, &length) != FALSE && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    print_numbers("Fixed FileVersion", info->dwFileVersionMS, info->dwFileVersionLS);
    print_numbers("Fixed ProductVersion", info->dwProductVersionMS, info->dwProductVersionLS);
  } else {
    std::printf("Fixed FileVersion: (none)\n");
    all = false;
  }
  const char* const names[] = {"ProductName",     "ProductVersion", "FileVersion",
                               "FileDescription", "LegalCopyright", "OriginalFilename"};
  for (const char* name : names) {
    all = print_string(block, name) && all;
  }
  return all;
}

bool print_activation_context(const char* program) {
  ACTCTXA context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = program;
  context.lpResourceName = MAKEINTRESOURCEA(manifest_id);
  const HANDLE handle = CreateActCtxA(&context);
  if (handle == INVALID_HANDLE_VALUE) {
    std::printf("Activation context: refused, error %lu\n", GetLastError());
    return false;
  }
  ReleaseActCtx(handle);
  std::printf("Activation context: made\n");
  return true;
}

bool print_manifest(const char* program) {
  const HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    std::printf("Manifest: (cannot load the program, error %lu)\n", GetLastError());
    return false;
  }
  bool found = false;
  const HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(manifest_id), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  const HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes != nullptr) {
    std::printf("Manifest:\n");
    std::fwrite(bytes, 1, SizeofResource(module, resource), stdout);
    found = true;
  } else {
    std::printf("Manifest: (none)\n");
  }
  FreeLibrary(module);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 2) {
    std::fputs("usage: read_version_info PROGRAM\n", stderr);
    return 2;
  }
  bool all = print_version_info(argv[1]);
  all = print_activation_context(argv[1]) && all;
  all = print_manifest(argv[1]) && all;
  return all ? 0 : 1;
}
