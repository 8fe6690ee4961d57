// The one helper every message and report line passes names through.
#include <gtest/gtest.h>

#include <string>

#include "driver/notice.h"

namespace cartpack {
namespace {

// Runs text through shown_text into a buffer of room bytes filled with '?', so that a missing
// terminator fails the check at the returned length, and returns what stands before it. One test
// compares the message and report forms with ample room, the other makes room so small that the
// output must be cut.
std::string shown(std::string_view text, shown_as mode, std::size_t room = 4096) {
  std::string out(room, '?');
  const std::size_t length = shown_text(text, out, mode);
  EXPECT_EQ(out[length], '\0');
  return out.substr(0, length);
}

TEST(ShownText, ControlBytesNeverReachTheTerminal) {
  struct shown_case {
    std::string text;
    const char* message;
    const char* report;
    const char* what;
  };
  // Some literals are split after a hex escape because the next character, such as the 2 of 2J, is
  // a hex digit and would join it. The NUL case passes its length, 5, as a C string would end at
  // the NUL.
  const shown_case cases[] = {
      {"tiles.bin", "tiles.bin", "tiles.bin", "plain names stay"},
      {"x\x1b]0;PWNED\x07\x1b[2J", "x\\x1b]0;PWNED\\x07\\x1b[2J", "x\\x1b]0;PWNED\\x07\\x1b[2J", "escape sequences"},
      {std::string("a\0b\x7f\n", 5), "a\\x00b\\x7f\\x0a", "a\\x00b\\x7f\\x0a", "NUL, DEL, line feed"},
      {"back\\slash", "back\\\\slash", "back\\slash", "a backslash doubles in messages only"},
      {"\xc3\xa9t\xc3\xa9 \xe3\x82\xb0.bin", "\xc3\xa9t\xc3\xa9 \xe3\x82\xb0.bin", "\xc3\xa9t\xc3\xa9 \xe3\x82\xb0.bin",
       "well-formed UTF-8 stays"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J", "\\xc2\\x9b2J", "C1 controls in UTF-8"},
      {"\x9b" "2J\xff", "\\x9b2J\\xff", "\\x9b2J\xff", "raw C1 bytes; other stray bytes only in messages"},
      {"\xe3\x82", "\\xe3\\x82", "\xe3\\x82", "a cut sequence: its 80-9f byte is a C1 control alone"},
      {"\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80", "\xc0\xaf\xed\xa0\\x80", "overlong and surrogate forms"},
  };
  for (const shown_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown(c.text, shown_as::message), c.message);
    EXPECT_EQ(shown(c.text, shown_as::report), c.report);
  }
}

// The terminator counts against room: ab, the four characters of the escape and the NUL need 7.
// With 6 the output stops before the escape, and cd is not added though it would fit.
TEST(ShownText, ATooSmallBufferCutsAtAWholeEscape) {
  EXPECT_EQ(shown("ab\x1b" "cd", shown_as::message, 6), "ab");
  EXPECT_EQ(shown("ab\x1b" "cd", shown_as::message, 7), "ab\\x1b");
  EXPECT_EQ(shown("\xe3\x82\xb0", shown_as::message, 3), "");
  EXPECT_EQ(shown("x", shown_as::message, 1), "");
}

}  // namespace
}  // namespace cartpack
