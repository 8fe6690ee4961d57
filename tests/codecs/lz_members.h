// The LZ family's members as the tests walk them, one workspace the tests share, and the
// case-table check for encoders that take a workspace.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "cartpack/codec.h"
#include "codecs/decode_cases.h"
#include "cartpack/lz_family.h"
#include "reference/lz_family_reference.h"
#include "support/hex.h"

namespace cartpack::test {

struct lz_codec {
  std::string_view name;
  decoder_fn* decode;
  encoder_fn* encode;
  lz_member member;
};

inline const std::vector<lz_codec>& lz_codecs() {
  static const std::vector<lz_codec> codecs = {
      {"lz1", decode_lz1, encode_lz1, lz_member::lz1}, {"lz2", decode_lz2, encode_lz2, lz_member::lz2},
      {"lz3", decode_lz3, encode_lz3, lz_member::lz3}, {"lz5", decode_lz5, encode_lz5, lz_member::lz5},
      {"hal", decode_hal, encode_hal, lz_member::hal},
  };
  return codecs;
}

inline const lz_codec& lz_codec_named(std::string_view name) {
  for (const lz_codec& codec : lz_codecs()) {
    if (codec.name == name) return codec;
  }
  std::abort();
}

// The stream the encoder writes for plain (the status must be ok).
inline std::vector<std::uint8_t> lz_encode(const lz_codec& codec, std::span<const std::uint8_t> plain) {
  static std::vector<std::uint8_t> room(2 * buffer_size);
  const encode_result encoded = codec.encode(plain, room, workspace());
  EXPECT_EQ(encoded.status, codec_status::ok) << codec.name;
  const std::size_t length = encoded.status == codec_status::ok ? encoded.stream_length : 0;
  return {room.begin(), room.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Encodes each plain and compares the stream; decodes the stream with bytes after its end
// marker in the image, into an output full of ee, and compares the bytes and the length.
inline void check_lz_encode_cases(const lz_codec& codec, const std::vector<encode_case>& cases) {
  for (const encode_case& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(to_hex(lz_encode(codec, c.plain)), to_hex(c.stream));
    std::vector<std::uint8_t> in_image = c.stream;
    in_image.insert(in_image.end(), {0x00, 0x41, 0xe0});
    std::vector<std::uint8_t> plain(buffer_size, 0xee);
    const decode_result decoded = codec.decode(in_image, plain);
    ASSERT_EQ(decoded.status, codec_status::ok);
    EXPECT_EQ(decoded.stream_length, c.stream.size());
    plain.resize(decoded.decoded_length);
    EXPECT_EQ(to_hex(plain), to_hex(c.plain));
  }
}

}  // namespace cartpack::test
