// Edits of the libxml2 tree that keep every wrapped node alive. libxml2's
// own linking routines merge adjacent text nodes and free the merged one,
// so the DOM links nodes itself.
#ifndef DEVPLATFORM_XMLDOM_TREE_EDIT_H
#define DEVPLATFORM_XMLDOM_TREE_EDIT_H

#include "../internal/dom_internal.h"

#include <devplatform/types.h>

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace devplatform {
namespace dom {

// A node with a COM wrapper keeps its _private pointing at the wrapper.
inline bool IsWrapped(xmlNodePtr node) {
    return node->_private != nullptr;
}
bool TreeHasWrapper(xmlNodePtr root);
void ForgetWrappers(xmlNodePtr root);

// The topmost ancestor: the document for an attached node.
xmlNodePtr TreeRoot(xmlNodePtr node);

// Frees a parentless subtree unless a wrapper still lives in it, in which
// case the wrapper's release reclaims it later.
void DropDetached(xmlNodePtr root);

// child becomes parent's last child; child must have no parent.
void LinkLastChild(xmlNodePtr parent, xmlNodePtr child);
// replacement (parentless) takes old's place; old is left parentless.
void LinkInPlaceOf(xmlNodePtr old, xmlNodePtr replacement);

// XMLDOM_E_HIERARCHY unless parent may hold child, where child replaces
// `replaced` (null when appending).
HRESULT CheckPlacement(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr replaced);

// "prefix:local" or "local". Throws std::bad_alloc.
std::string QualifiedName(xmlNodePtr node);
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& qualifiedName);

// The attribute's value: its text, with entity references replaced by
// their entities' text. *value points into the tree, or into *built when
// the text had to be put together. XMLDOM_E_EXPANSION, *value untouched,
// when the references expand far past what the document spells for them.
// Throws std::bad_alloc.
HRESULT AttributeValue(xmlAttrPtr attr, const xmlChar** value, std::string* built);

// A text node of doc holding value literally; null when memory runs out.
xmlNodePtr NewText(xmlDocPtr doc, std::string_view value, LongValue kept = LongValue::Copied);

// Adds the attribute or replaces its value, taking value literally
// (no entity interpretation). On E_OUTOFMEMORY the element is unchanged.
HRESULT SetAttributeText(xmlNodePtr element, const std::string& name, const std::string& value);

} // namespace dom
} // namespace devplatform

#endif
