// The LZ3 decoder on arbitrary streams.
#include "lz_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return cartpack::fuzz::lz_decode_body(cartpack::fuzz::lz3, data, size);
}
