// Filled by the configuration manager: its part of ResetAll.
#include "../internal/reset.h"

namespace devplatform {
namespace internal {

void ResetCfgMgr() {}

} // namespace internal
} // namespace devplatform
