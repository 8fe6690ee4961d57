// The GBA RL greedy encoder on arbitrary plain data, decoded back.
#include "gba_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  return fuzz::gba_round_trip_body(encode_gba_rl, decode_gba_rl, data, size);
}
