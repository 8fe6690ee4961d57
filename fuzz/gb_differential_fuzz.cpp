// The indexed gb encoder against the plain search on arbitrary plain data: the same
// stream byte for byte, or a refusal exactly when that stream is longer than a block.
// The input is read as folded_input.h says: as it is, or folded onto an alphabet of 1 to
// 8 letters, so short inputs are dense with matches and ties.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cartpack/codec.h"
#include "folded_input.h"
#include "reference/gb_reference.h"
#include "support/workspace.h"

namespace {

std::array<std::uint8_t, cartpack::buffer_size> stream;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> input = cartpack::fuzz::folded_input(data, size, cartpack::buffer_size);

  const std::vector<std::uint8_t> expected = cartpack::reference::gb_encode(input);
  const cartpack::encode_result encoded = cartpack::encode_gb(input, stream, cartpack::test::workspace());
  if (expected.size() > stream.size()) {
    if (encoded.status != cartpack::codec_status::output_full) std::abort();
    return 0;
  }
  if (encoded.status != cartpack::codec_status::ok || encoded.stream_length != expected.size()) std::abort();
  if (!std::equal(expected.begin(), expected.end(), stream.begin())) std::abort();
  return 0;
}
