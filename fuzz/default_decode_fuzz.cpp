// The default decoder on arbitrary streams.
#include "codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return cartpack::fuzz::decode_body("default", data, size);
}
