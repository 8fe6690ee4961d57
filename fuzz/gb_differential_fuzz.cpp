// The indexed gb encoder against the plain search on arbitrary plain data: the same
// stream byte for byte, or a refusal exactly when that stream is longer than a block.
// The first byte, when not 0, folds the rest into an alphabet of that many letters,
// so short inputs are dense with matches and ties.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "codecs/codec.h"
#include "reference/gb_reference.h"
#include "support/workspace.h"

namespace {

std::array<std::uint8_t, cartpack::buffer_size> plain;
std::array<std::uint8_t, cartpack::buffer_size> stream;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t letters = data[0];
  const std::size_t length = std::min(size - 1, plain.size());
  for (std::size_t i = 0; i < length; ++i) {
    plain[i] = letters == 0 ? data[1 + i] : static_cast<std::uint8_t>(data[1 + i] % letters);
  }
  const std::span<const std::uint8_t> input(plain.data(), length);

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
