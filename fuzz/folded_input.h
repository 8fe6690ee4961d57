// How the targets that hold an encoder against a plain search read their input. The first
// byte picks how the rest is read: below 80 as it is; from 80 up folded onto an alphabet of
// (byte & 7) + 1 letters from 'a', where runs, patterns, equal matches and ties abound
// even in short inputs. At most longest bytes after the first are read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace cartpack::fuzz {

inline std::vector<std::uint8_t> folded_input(const std::uint8_t* data, std::size_t size, std::size_t longest) {
  if (size == 0) return {};
  const std::uint8_t control = data[0];
  std::vector<std::uint8_t> plain(data + 1, data + std::min(size, longest + 1));
  if (control >= 0x80) {
    const unsigned letters = (control & 7u) + 1;
    for (auto& byte : plain) byte = static_cast<std::uint8_t>('a' + byte % letters);
  }
  return plain;
}

}  // namespace cartpack::fuzz
