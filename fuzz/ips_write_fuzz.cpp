// The IPS writer on arbitrary source and target pairs, applied back.
#include "finish/ips.h"
#include "patch_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cartpack;
  const fuzz::patch_pair pair = fuzz::split(data, size);
  // The patch gets its full bound here, so a refusal cannot come from lack of room. Ten bytes
  // split at 7 give a source of 7 and a target of 3, which lands here.
  if (pair.target.size() < pair.source.size()) {
    std::vector<std::uint8_t> patch(ips_patch_bound(pair.target.size()));
    if (write_ips(pair.source, pair.target, patch).status != patch_status::target_shorter) std::abort();
    return 0;
  }
  fuzz::check_patch(pair, ips_patch_bound(pair.target.size()), write_ips, test::apply_ips);
  return 0;
}
