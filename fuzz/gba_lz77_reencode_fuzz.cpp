// Streams the GBA LZ77 decoder takes, decoded, re-encoded by both encoders and decoded again.
#include "gba_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  return fuzz::gba_reencode_body(decode_gba_lz77, fuzz::gba_lz77_greedy, fuzz::gba_lz77_optimal, data, size);
}
