// The HAL encoder on arbitrary plain data, decoded back.
#include "lz_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return cartpack::fuzz::lz_round_trip_body(cartpack::fuzz::hal, data, size);
}
