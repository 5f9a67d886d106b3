#include "../internal/reset.h"

#include <devplatform/control.h>

namespace devplatform {
namespace internal {

// Zone tables stay: a loaded module's table lives as long as the module.
void ResetDebug() {
    StopDebugCapture();
    ResetAccessCheck();
}

} // namespace internal
} // namespace devplatform
