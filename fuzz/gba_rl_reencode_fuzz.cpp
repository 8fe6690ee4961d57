// Streams the GBA RL decoder takes, decoded, re-encoded by both encoders and decoded again.
#include "gba_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  return fuzz::gba_reencode_body(decode_gba_rl, encode_gba_rl, fuzz::gba_rl_optimal, data, size);
}
