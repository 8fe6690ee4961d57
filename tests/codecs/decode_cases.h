// The decode-case table every format's tests share: a stream, the status it ends with,
// the good prefix of plain bytes and the stream length the decoder reports.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "codecs/codec.h"
#include "support/hex.h"

namespace cartpack::test {

struct decode_case {
  std::vector<std::uint8_t> stream;
  codec_status status;
  std::vector<std::uint8_t> plain;  // the good prefix on a failure
  std::size_t stream_length;
  const char* shows;
  std::size_t pointer_codes = 0;
};

// Decodes each stream into an output full of ee, which must never show through.
inline void check_decode_cases(decoder_fn* decode, const std::vector<decode_case>& cases) {
  for (const decode_case& c : cases) {
    SCOPED_TRACE(c.shows);
    std::vector<std::uint8_t> plain(buffer_size, 0xee);
    const decode_result decoded = decode(c.stream, plain);
    EXPECT_EQ(decoded.status, c.status);
    EXPECT_EQ(decoded.stream_length, c.stream_length);
    EXPECT_EQ(decoded.pointer_codes, c.pointer_codes);
    plain.resize(decoded.decoded_length);
    EXPECT_EQ(to_hex(plain), to_hex(c.plain));
  }
}

}  // namespace cartpack::test
