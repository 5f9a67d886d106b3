// One exchange with the configuration manager, on the libxml2 tree behind
// the handed document.
#ifndef DEVPLATFORM_CFGMGR_EXCHANGE_H
#define DEVPLATFORM_CFGMGR_EXCHANGE_H

#include "answer.h"

#include <devplatform/types.h>

#include <libxml/tree.h>

namespace devplatform {
namespace cfgmgr {

// Processes the "wap-provisioningdoc" (node is the document or its root):
// validates all of it, applies its changes and answers its queries in
// document order on the settings, commits the changes, and then places the
// answers. Any failure before the commit leaves both the store
// and the document unchanged. Records what the control surface reports.
// Throws std::bad_alloc.
HRESULT ProcessSubmission(xmlNodePtr node, LONG lockTimeoutMs, const AnswerPlacer& place);

// The store's text, made from the sample device when it is missing.
HRESULT ReadStoreText(std::string* xml, std::string* why);

} // namespace cfgmgr
} // namespace devplatform

#endif
