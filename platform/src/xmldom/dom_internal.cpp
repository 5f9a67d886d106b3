#include "../internal/dom_internal.h"

#include "document.h"
#include "namespace_fixup.h"
#include "tree_edit.h"
#include "tree_walk.h"

namespace devplatform {
namespace dom {

xmlNodePtr NodeOf(IUnknown* node) {
    NodeHandle* handle = node != nullptr ? NodeHandle::Of(node) : nullptr;
    return handle != nullptr ? handle->Node() : nullptr;
}

namespace {

// What a moved tree may not hold: a wrapper (an object of its old
// document), an entity reference or a namespace (declarations of the old
// document), an ID (in the old document's table).
bool Unmovable(xmlNodePtr node) {
    if (IsWrapped(node) || node->type == XML_ENTITY_REF_NODE)
        return true;
    if (node->type == XML_ATTRIBUTE_NODE) {
        auto* attr = reinterpret_cast<xmlAttrPtr>(node);
        return attr->atype == XML_ATTRIBUTE_ID || attr->ns != nullptr;
    }
    return node->type == XML_ELEMENT_NODE && (node->ns != nullptr || node->nsDef != nullptr);
}

} // namespace

HRESULT MoveInPlaceOf(IUnknown* owner, xmlNodePtr oldNode, xmlNodePtr replacement) {
    NodeHandle* handle = owner != nullptr ? NodeHandle::Of(owner) : nullptr;
    if (handle == nullptr || oldNode == nullptr || replacement == nullptr)
        return E_INVALIDARG;
    xmlDocPtr doc = handle->Owner().Doc();
    if (oldNode->doc != doc || oldNode->parent == nullptr || oldNode->type == XML_ATTRIBUTE_NODE ||
        replacement->type == XML_ATTRIBUTE_NODE)
        return E_INVALIDARG;
    // Names interned in another dictionary would be freed with it.
    if (replacement->doc == nullptr || replacement->doc == doc ||
        (replacement->doc->dict != nullptr && replacement->doc->dict != doc->dict))
        return E_INVALIDARG;
    HRESULT hr = CheckPlacement(oldNode->parent, replacement, oldNode);
    if (FAILED(hr))
        return hr;
    // One walk checks and rehomes each node (a large answer is a long walk);
    // a tree found unmovable gets its own document back. Attributes share
    // the node's layout up to doc.
    xmlDocPtr from = replacement->doc;
    const bool unmovable = AnyInTree(replacement, [doc](xmlNodePtr node) {
        if (Unmovable(node))
            return true;
        node->doc = doc;
        return false;
    });
    if (unmovable) {
        ForEachInTree(replacement, [from](xmlNodePtr node) { node->doc = from; });
        return E_INVALIDARG;
    }
    NamespaceFixup namespaces;
    hr = Guarded([&] { return namespaces.Prepare(oldNode, nullptr); });
    if (FAILED(hr)) {
        ForEachInTree(replacement, [from](xmlNodePtr node) { node->doc = from; });
        return hr;
    }
    xmlUnlinkNode(replacement);
    LinkInPlaceOf(oldNode, replacement);
    namespaces.Apply();
    DropDetached(oldNode);
    return S_OK;
}

void UseDictionary(xmlDictPtr* slot, xmlDictPtr dict) {
    if (*slot == dict)
        return;
    xmlDictReference(dict);
    xmlDictFree(*slot);
    *slot = dict;
}

} // namespace dom
} // namespace devplatform
