// Front-ends that this build does not have yet.
#include "app/run_modes.h"

namespace chroma80 {

int runExport(const Options&, const CreditLines&) {
  return finish({kUsageStatus, "--export is not available in this build yet"});
}
int runInWindow(const Options&, const CreditLines&) {
  return finish({kUsageStatus, "--window is not available in this build yet"});
}

}  // namespace chroma80
