// The GBA BIOS encoders as encoder_fn, each over a workspace of its own that lives as long
// as the test binary, so the shared case loops and tables can take them.
#pragma once

#include <memory>

#include "cartpack/codec.h"
#include "cartpack/gba.h"

namespace cartpack::test {

template <typename Workspace>
Workspace& test_workspace() {
  static const std::unique_ptr<Workspace> work = std::make_unique<Workspace>();
  return *work;
}

inline encode_result encode_lz77(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream) {
  return encode_gba_lz77(plain, stream, test_workspace<gba_lz77_workspace>());
}
inline encode_result encode_lz77_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream) {
  return encode_gba_lz77_optimal(plain, stream, test_workspace<gba_lz77_optimal_workspace>());
}
inline encode_result encode_rl_optimal(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream) {
  return encode_gba_rl_optimal(plain, stream, test_workspace<gba_rl_optimal_workspace>());
}

}  // namespace cartpack::test
