// A handed provisioning document checked against the vocabulary before
// anything is applied, every failing element noted with the reason.
#ifndef DEVPLATFORM_CFGMGR_SUBMISSION_H
#define DEVPLATFORM_CFGMGR_SUBMISSION_H

#include <devplatform/types.h>

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace devplatform {
namespace cfgmgr {

// An element a refusal marks, and why. element is null when the document
// has no root.
struct Failure {
    xmlNodePtr element;
    std::string desc;
    HRESULT hr;
};

struct CheckedSubmission {
    xmlNodePtr root = nullptr; // the "wap-provisioningdoc" element
    bool changes = false;      // whether it may change the settings
    std::vector<Failure> failures;
};

// Checks the whole document (node is the document or its root) without
// recursion. CFGMGR_E_BAD_XML when any element fails, each one noted in
// document order; E_OUTOFMEMORY. Throws std::bad_alloc.
HRESULT CheckSubmission(xmlNodePtr node, CheckedSubmission* out);

} // namespace cfgmgr
} // namespace devplatform

#endif
