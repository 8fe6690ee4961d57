// The BPS writer on arbitrary source and target pairs, applied back with its CRCs checked.
#include "finish/bps.h"
#include "patch_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  const fuzz::patch_pair pair = fuzz::split(data, size);
  fuzz::check_patch(pair, bps_patch_bound(pair.source.size(), pair.target.size()), write_bps, test::apply_bps);
  return 0;
}
