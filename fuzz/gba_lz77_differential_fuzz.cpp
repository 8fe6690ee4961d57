// The indexed GBA LZ77 encoder against the plain search on arbitrary plain data: the
// same stream byte for byte.
#include "gba_fuzz.h"
#include "reference/gba_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  return fuzz::gba_differential_body(fuzz::gba_lz77_greedy, data, size,
                                     [](std::span<const std::uint8_t> plain) { return reference::gba_lz77_encode(plain); });
}
