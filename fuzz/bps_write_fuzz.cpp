// The BPS writer on arbitrary source and target pairs, applied back with its CRCs checked.
#include "finish/bps.h"
#include "patch_fuzz.h"
#include "support/workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  const fuzz::patch_pair pair = fuzz::split(data, size);
  const auto write = [](std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                       std::span<std::uint8_t> patch) { return write_bps(source, target, patch, test::patch_workspace()); };
  fuzz::check_patch(pair, bps_patch_bound(pair.source.size(), pair.target.size()), write, test::apply_bps);
  return 0;
}
