// The workspaces tests, fuzz targets and benchmarks pass to the encoders and the BPS
// writer: one of each per thread, on the heap, made at its first use.
#pragma once

#include "cartpack/codec.h"
#include "finish/bps.h"

namespace cartpack::test {

encoder_workspace& workspace();
bps_workspace& patch_workspace();

}  // namespace cartpack::test
