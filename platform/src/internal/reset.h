// Each service's part of devplatform::ResetAll: back to the defaults of a
// fresh process (faults cleared, capture off, store back to the default).
#ifndef DEVPLATFORM_INTERNAL_RESET_H
#define DEVPLATFORM_INTERNAL_RESET_H

namespace devplatform {
namespace internal {

void ResetSeam();
void ResetDebug();
void ResetCom();
void ResetDom();
void ResetCfgMgr();

} // namespace internal
} // namespace devplatform

#endif
