// What a handed provisioning document asks for, read and checked before
// anything is applied.
#ifndef DEVPLATFORM_CFGMGR_SUBMISSION_H
#define DEVPLATFORM_CFGMGR_SUBMISSION_H

#include "settings_tree.h"

#include <devplatform/types.h>

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace devplatform {
namespace cfgmgr {

struct Operation {
    enum class Kind { Query, Change };
    Kind kind = Kind::Change;
    // Query: the "characteristic-query" element that its answer replaces.
    xmlNodePtr queryElement = nullptr;
    std::string queryType;
    bool recursive = true;
    // Change: one top-level characteristic to merge.
    Setting change;
};

// Reads the children of the document's "wap-provisioningdoc" root (node is
// the document or that root) in document order. CFGMGR_E_BAD_XML with the
// reason in *why when any part is not vocabulary; nothing is read then.
HRESULT ReadSubmission(xmlNodePtr node, std::vector<Operation>* operations, std::string* why);

// Whether the submission asks for any change of the settings.
bool HasChanges(const std::vector<Operation>& operations);

} // namespace cfgmgr
} // namespace devplatform

#endif
