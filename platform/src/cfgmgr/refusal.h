// What a refused submission is answered with: the submission with each
// failing element replaced by its error form carrying a "desc", written
// from the handed document, which stays as submitted.
#ifndef DEVPLATFORM_CFGMGR_REFUSAL_H
#define DEVPLATFORM_CFGMGR_REFUSAL_H

#include "submission.h"

#include <devplatform/control.h>

#include <string>
#include <vector>

namespace devplatform {
namespace cfgmgr {

// root is the handed document's element, or null when it has none.
// E_OUTOFMEMORY. Throws std::bad_alloc.
HRESULT DescribeRefusal(xmlNodePtr root, const std::vector<Failure>& failures,
                        std::string* response, std::vector<RefusedElement>* refused);

} // namespace cfgmgr
} // namespace devplatform

#endif
