// The GBA RL encoder against the plain statement of its rules on arbitrary plain data:
// the same stream byte for byte.
#include "gba_fuzz.h"
#include "reference/gba_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  return fuzz::gba_differential_body(encode_gba_rl, data, size,
                                     [](std::span<const std::uint8_t> plain) { return reference::gba_rl_encode(plain); });
}
