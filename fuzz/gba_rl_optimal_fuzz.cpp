// The GBA RL shortest-stream encoder on arbitrary plain data: decoded back, never longer
// than the greedy stream, as short as the plain search on short inputs (both padded to a
// multiple of 4).
#include "gba_fuzz.h"
#include "optimal_fuzz.h"
#include "reference/gba_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  return fuzz::optimal_body(encode_gba_rl, fuzz::gba_rl_optimal, decode_gba_rl, buffer_size, data, size,
                            [](std::span<const std::uint8_t> plain) {
                              return (reference::shortest_gba_rl_plain(plain) + 3) / 4 * 4;
                            });
}
