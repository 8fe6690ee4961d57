// The body every shortest-stream encoder's fuzz target shares: on any plain bytes the
// optimal stream decodes back with its own length and is never longer than the greedy
// stream (nor refused where the greedy one is not); on short inputs its length is the
// plain dynamic program's. The input is read as folded_input.h says: as it is, or folded
// onto an alphabet of 1 to 8 letters.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "cartpack/codec.h"
#include "folded_input.h"
#include "support/workspace.h"

namespace cartpack::fuzz {

inline std::array<std::uint8_t, 2 * buffer_size> optimal_stream;
inline std::array<std::uint8_t, 2 * buffer_size> greedy_stream;
inline std::array<std::uint8_t, buffer_size + 2> optimal_output;

// Inputs up to this long are held against shortest (the plain search's length).
constexpr std::size_t checked_length = 256;

template <typename Shortest>
int optimal_body(encoder_fn* greedy, encoder_fn* optimal, decoder_fn* decode, std::size_t longest,
                 const std::uint8_t* data, std::size_t size, Shortest shortest) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> plain = folded_input(data, size, longest);

  const encode_result greedy_result = greedy(plain, greedy_stream, test::workspace());
  const encode_result encoded = optimal(plain, optimal_stream, test::workspace());
  if (encoded.status != codec_status::ok) {
    if (greedy_result.status == codec_status::ok) std::abort();
    return 0;
  }
  if (greedy_result.status == codec_status::ok && encoded.stream_length > greedy_result.stream_length) std::abort();

  optimal_output.fill(0xa5);
  const decode_result decoded = decode(std::span(optimal_stream).first(encoded.stream_length), optimal_output);
  if (decoded.status != codec_status::ok || decoded.stream_length != encoded.stream_length) std::abort();
  if (decoded.decoded_length < plain.size() || !std::equal(plain.begin(), plain.end(), optimal_output.begin())) {
    std::abort();
  }
  if (plain.size() <= checked_length && encoded.stream_length != shortest(plain)) std::abort();
  return 0;
}

}  // namespace cartpack::fuzz
