// What the patch writers share: their status values and result.
#pragma once

#include <cstddef>

namespace cartpack {

enum class patch_status {
  ok,
  output_full,       // the patch would pass the end of its span
  offset_too_large,  // IPS: a changed byte at 1000000 or later, past what a 3-byte offset reaches
  target_shorter,    // IPS: the target is shorter than the source, and IPS cannot cut a file
  input_too_large,   // BPS: a size of 2^32 bytes or more
};

// patch_length is every byte written; on a status other than ok the patch span holds
// nothing to be used.
struct patch_result {
  patch_status status;
  std::size_t patch_length;
};

}  // namespace cartpack
