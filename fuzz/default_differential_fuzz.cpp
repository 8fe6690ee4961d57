// The default encoder, with each of its indexes, against the plain exhaustive search:
// byte for byte the same stream. The input is read as folded_input.h says: as it is, or
// folded onto an alphabet of 1 to 8 letters.
#include <cstdlib>
#include <vector>

#include "codec_fuzz.h"
#include "codecs/default_format.h"
#include "folded_input.h"
#include "reference/default_reference.h"
#include "support/workspace.h"

namespace {

// The plain search costs the square of the length: a few KiB keep each run short.
constexpr std::size_t longest_input = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  if (size == 0) return 0;
  const std::vector<std::uint8_t> plain = fuzz::folded_input(data, size, longest_input);

  const std::vector<std::uint8_t> expected = test::encode_default_reference(plain);
  for (const auto index :
       {match_index::adaptive, match_index::candidate_lists, match_index::suffix_array}) {
    const encode_result encoded = encode_default_with(plain, fuzz::stream_a, test::workspace(), index);
    if (encoded.status != codec_status::ok) std::abort();
    if (encoded.stream_length != expected.size()) std::abort();
    if (!std::equal(expected.begin(), expected.end(), fuzz::stream_a.begin())) std::abort();
  }
  const decode_result decoded = decode_default(std::span(fuzz::stream_a).first(expected.size()), fuzz::plain_b);
  if (decoded.status != codec_status::ok || decoded.stream_length != expected.size() ||
      decoded.decoded_length != plain.size() || !std::equal(plain.begin(), plain.end(), fuzz::plain_b.begin())) {
    std::abort();
  }
  return 0;
}
