// The default encoder on arbitrary plain data, decoded back.
#include "codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return cartpack::fuzz::round_trip_body("default", data, size);
}
