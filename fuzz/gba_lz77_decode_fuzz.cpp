// The GBA LZ77 decoder on arbitrary streams.
#include "gba_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return cartpack::fuzz::gba_decode_body(cartpack::decode_gba_lz77, data, size);
}
