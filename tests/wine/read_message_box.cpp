// Test helper for the Windows build, run under wine: prints what the message box with
// the given title shows, one line per visible control with text, "Class: text" (its
// text and its buttons), in the dialog's order. Exit status 0 when such a box is open, 1 when none is.
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK print_control(HWND control, LPARAM) {
  if (IsWindowVisible(control) == FALSE) return TRUE;
  char class_name[64] = "";
  char text[1024] = "";
  GetClassNameA(control, class_name, sizeof class_name);
  GetWindowTextA(control, text, sizeof text);
  // The icon's place is a static control without text: it shows nothing to read.
  if (text[0] == '\0' && lstrcmpiA(class_name, "Static") == 0) return TRUE;
  std::printf("%s: %s\n", class_name, text);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 2) {
    std::fputs("usage: read_message_box TITLE\n", stderr);
    return 2;
  }
  // Message boxes are dialogs, window class #32770.
  HWND const box = FindWindowA("#32770", argv[1]);
  if (box == nullptr) {
    std::fprintf(stderr, "no message box titled \"%s\" is open\n", argv[1]);
    return 1;
  }
  if (GetWindow(box, GW_OWNER) != nullptr) std::puts("owner: yes");
  EnumChildWindows(box, print_control, 0);
  return 0;
}
