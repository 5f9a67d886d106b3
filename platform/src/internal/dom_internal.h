// What the rest of the stand-in (the configuration manager) may do with the
// DOM's libxml2 tree behind an interface pointer.
#ifndef DEVPLATFORM_INTERNAL_DOM_INTERNAL_H
#define DEVPLATFORM_INTERNAL_DOM_INTERNAL_H

#include <devplatform/xmldom.h>

#include <libxml/tree.h>

namespace devplatform {
namespace dom {

// The libxml2 node behind a node, element or document pointer of this DOM
// (the xmlDoc, cast, for a document); null for an object of another kind.
xmlNodePtr NodeOf(IUnknown* node);

// Replaces oldNode, a node of the document that `owner` (any node of it)
// belongs to, by replacement itself, taken out of its own document: one
// without a dictionary, and a tree without objects, entity references,
// namespaces or IDs (E_INVALIDARG otherwise, nothing moved). No copy and no
// allocation. Live wrappers of oldNode and its descendants stay valid as
// detached nodes.
HRESULT MoveInPlaceOf(IUnknown* owner, xmlNodePtr oldNode, xmlNodePtr replacement);

} // namespace dom
} // namespace devplatform

#endif
