// Streams the HAL decoder takes, decoded, re-encoded (no longer) and decoded again.
#include "lz_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return cartpack::fuzz::lz_reencode_body(cartpack::fuzz::hal, data, size);
}
