// The GBA LZ77 greedy encoder on arbitrary plain data, decoded back.
#include "gba_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  return fuzz::gba_round_trip_body(fuzz::gba_lz77_greedy, decode_gba_lz77, data, size);
}
