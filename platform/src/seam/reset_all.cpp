/*
 * Runs five resets in a fixed order, disarming any allocation fault first.
 */
#include "../internal/reset.h"

#include <devplatform/control.h>

namespace devplatform {

void ResetAll() {
    internal::ResetSeam();
    internal::ResetDebug();
    internal::ResetCom();
    internal::ResetDom();
    internal::ResetCfgMgr();
}

} // namespace devplatform
