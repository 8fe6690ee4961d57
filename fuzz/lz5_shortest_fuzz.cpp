// The LZ5 encoder on short plain data: the plain dynamic program's stream, byte for byte.
#include "lz_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return cartpack::fuzz::lz_shortest_body(cartpack::fuzz::lz5, data, size);
}
