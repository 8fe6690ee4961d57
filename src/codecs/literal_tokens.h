// The literal token the default, gb and run-length formats share: one control byte that
// holds the count (over a base), then that many plain bytes as they are. The encoders
// gather pending literals here and write them out in tokens of at most longest bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace cartpack {

struct pending_literals {
  std::span<const std::uint8_t> plain;
  std::span<std::uint8_t> stream;  // the room the stream may fill
  std::uint8_t base;               // a literal of count c opens with base | c
  std::size_t longest;             // the most bytes one token carries
  std::size_t start = 0;           // the first pending plain byte
  std::size_t count = 0;           // plain bytes waiting for their token

  // Writes the pending bytes as one token at o and moves o past it; false, with nothing
  // written, when the stream has no room for it.
  bool flush(std::size_t& o) {
    if (count == 0) return true;
    if (stream.size() - o < count + 1) return false;
    stream[o] = static_cast<std::uint8_t>(base | count);
    std::memcpy(stream.data() + o + 1, plain.data() + start, count);
    o += count + 1;
    count = 0;
    return true;
  }

  // The plain byte at p joins the pending ones and p moves past it; a full token goes out
  // first. False when the stream has no room.
  bool take_one(std::size_t& p, std::size_t& o) {
    if (count == longest && !flush(o)) return false;
    if (count == 0) start = p;
    ++count;
    ++p;
    return true;
  }

  // The taken plain bytes from p on join the pending ones and p moves past them; a token
  // that fills up on the way goes out first. False when the stream has no room.
  bool take(std::size_t& p, std::size_t taken, std::size_t& o) {
    while (taken > 0) {
      if (count == longest && !flush(o)) return false;
      if (count == 0) start = p;
      const std::size_t step = std::min(taken, longest - count);
      count += step;
      p += step;
      taken -= step;
    }
    return true;
  }
};

}  // namespace cartpack
