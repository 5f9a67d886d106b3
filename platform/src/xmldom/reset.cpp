// The DOM's part of ResetAll. Its caches live in each document and go with
// it; what a fresh process lacks is only libxml2's per-thread last error,
// which holds allocated text left by the last failed parse or XPath.
#include "../internal/reset.h"

#include <libxml/xmlerror.h>

namespace devplatform {
namespace internal {

void ResetDom() {
    xmlResetLastError();
}

} // namespace internal
} // namespace devplatform
