// Streams the sprite decoder takes, decoded, re-encoded and decoded again.
#include "codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return cartpack::fuzz::reencode_body("sprite", data, size);
}
