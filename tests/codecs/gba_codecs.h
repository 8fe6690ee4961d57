// The GBA BIOS encoders under the names the shared case loops and tables use, each call
// taking the thread's workspace.
#pragma once

#include "cartpack/codec.h"
#include "cartpack/gba.h"

namespace cartpack::test {

inline constexpr encoder_fn* encode_lz77 = encode_gba_lz77;
inline constexpr encoder_fn* encode_lz77_optimal = encode_gba_lz77_optimal;
inline constexpr encoder_fn* encode_rl_optimal = encode_gba_rl_optimal;

}  // namespace cartpack::test
