// The gyruss format's shortest-stream encoder on arbitrary plain data: decoded back, never
// longer than the greedy stream, as short as the plain search on short inputs.
#include "optimal_fuzz.h"
#include "reference/shortest_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  return fuzz::optimal_body(encode_gyruss, encode_gyruss_optimal, decode_gyruss, buffer_size, data, size,
                            [](std::span<const std::uint8_t> plain) { return test::shortest_run_length_exhaustive(plain, false); });
}
