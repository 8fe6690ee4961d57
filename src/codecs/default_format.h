// The default encoder held to one index of its copy search, for the tests that check
// each index against the plain search. Internal to the codecs: not an installed header.
#pragma once

#include <cstdint>
#include <span>

#include "cartpack/codec.h"
#include "codecs/copy_match.h"

namespace cartpack {

// encode_default with its copy search on the given index: the same stream whichever.
encode_result encode_default_with(std::span<const std::uint8_t> plain, std::span<std::uint8_t> stream,
                                  encoder_workspace& work, match_index index);

}  // namespace cartpack
