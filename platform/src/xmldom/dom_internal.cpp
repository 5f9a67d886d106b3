/*
 * Reaches the libxml2 nodes behind COM pointers and swaps a built tree into a document.
 * PlaceInPlaceOf runs the steps that can fail first, so no error is returned once the tree has
 * been relinked.
 */
#include "../internal/dom_internal.h"

#include "document.h"
#include "namespace_fixup.h"
#include "tree_edit.h"

namespace devplatform {
namespace dom {

xmlNodePtr NodeOf(IUnknown* node) {
    NodeHandle* handle = node != nullptr ? NodeHandle::Of(node) : nullptr;
    return handle != nullptr ? handle->Node() : nullptr;
}

HRESULT PlaceInPlaceOf(IUnknown* owner, xmlNodePtr oldNode, xmlNodePtr built) {
    NodeHandle* handle = owner != nullptr ? NodeHandle::Of(owner) : nullptr;
    if (handle == nullptr || oldNode == nullptr || built == nullptr)
        return E_INVALIDARG;
    xmlDocPtr doc = handle->Owner().Doc();
    if (oldNode->doc != doc || oldNode->parent == nullptr || oldNode->type == XML_ATTRIBUTE_NODE)
        return E_INVALIDARG;
    // The last test refuses a tree that contains oldNode, which would otherwise become its own
    // descendant.
    if (built->doc != doc || built->parent != nullptr || built->type == XML_ATTRIBUTE_NODE ||
        IsWrapped(built) || TreeRoot(oldNode) == built)
        return E_INVALIDARG;
    HRESULT hr = CheckPlacement(oldNode->parent, built, oldNode);
    if (FAILED(hr))
        return hr;
    NamespaceFixup namespaces;
    hr = Guarded([&] { return namespaces.Prepare(oldNode, nullptr); });
    if (FAILED(hr))
        return hr;
    LinkInPlaceOf(oldNode, built);
    namespaces.Apply();
    DropDetached(oldNode);
    return S_OK;
}

void UseDictionary(xmlDictPtr* slot, xmlDictPtr dict) {
    if (*slot == dict)
        return;
    // The new reference comes first, so dict survives even when the old dictionary holds the last
    // one, as its sub-dictionary.
    xmlDictReference(dict);
    xmlDictFree(*slot);
    *slot = dict;
}

} // namespace dom
} // namespace devplatform
