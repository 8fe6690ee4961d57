/*
 * Converts between spaced hex text and bytes, and builds longer byte vectors from repeated or
 * joined pieces; bad hex text ends the process, so callers get no error to check.
 */
#include "support/hex.h"

#include <cstdio>
#include <cstdlib>

namespace cartpack::test {

std::vector<std::uint8_t> from_hex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  // The first digit of a pair waits here; -1 means none is waiting, because 0 is a valid digit.
  int high = -1;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c == ' ' || c == '\n' || c == '\t') continue;
    else {
      std::fprintf(stderr, "from_hex: bad character '%c' in \"%.*s\"\n", c, static_cast<int>(text.size()), text.data());
      std::abort();
    }
    // White space leaves a waiting digit in place, so "4 1" gives 4 * 16 + 1 = 0x41, the same as
    // "41".
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  // A digit left without a partner, as in "01 4", aborts rather than being dropped.
  if (high >= 0) {
    std::fprintf(stderr, "from_hex: odd number of digits in \"%.*s\"\n", static_cast<int>(text.size()), text.data());
    std::abort();
  }
  return bytes;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The space goes before each byte but the first, so none trails and empty input gives empty
    // text.
    if (i != 0) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::vector<std::uint8_t> repeat(std::span<const std::uint8_t> bytes, std::size_t count) {
  std::vector<std::uint8_t> result;
  result.reserve(bytes.size() * count);
  for (std::size_t i = 0; i < count; ++i) result.insert(result.end(), bytes.begin(), bytes.end());
  return result;
}

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> pieces) {
  std::vector<std::uint8_t> result;
  for (const auto& piece : pieces) result.insert(result.end(), piece.begin(), piece.end());
  return result;
}

}  // namespace cartpack::test
