// One encoder workspace per thread; see workspace.h.
#include "support/workspace.h"

#include <cstdlib>
#include <memory>

namespace cartpack::test {

encoder_workspace& workspace() {
  thread_local const std::unique_ptr<encoder_workspace> work = make_encoder_workspace();
  if (!work) std::abort();
  return *work;
}

bps_workspace& patch_workspace() {
  thread_local const std::unique_ptr<bps_workspace> work = std::make_unique<bps_workspace>();
  return *work;
}

}  // namespace cartpack::test
