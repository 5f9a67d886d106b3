#include "../internal/dom_internal.h"

#include "document.h"
#include "tree_edit.h"
#include "xml_memory.h"

namespace devplatform {
namespace dom {

xmlNodePtr NodeOf(IUnknown* node) {
    NodeHandle* handle = node != nullptr ? NodeHandle::Of(node) : nullptr;
    return handle != nullptr ? handle->Node() : nullptr;
}

HRESULT ReplaceNode(IUnknown* owner, xmlNodePtr oldNode, xmlNodePtr replacement) {
    NodeHandle* handle = owner != nullptr ? NodeHandle::Of(owner) : nullptr;
    if (handle == nullptr || oldNode == nullptr || replacement == nullptr)
        return E_INVALIDARG;
    DocumentObject& document = handle->Owner();
    if (oldNode->doc != document.Doc() || oldNode->parent == nullptr ||
        oldNode->type == XML_ATTRIBUTE_NODE || replacement->type == XML_ATTRIBUTE_NODE)
        return E_INVALIDARG;
    HRESULT hr = CheckPlacement(oldNode->parent, replacement, oldNode);
    if (FAILED(hr))
        return hr;
    AllocWatch watch;
    xmlNodePtr copy = nullptr;
    {
        SoftFailScope soft;
        copy = xmlDocCopyNode(replacement, document.Doc(), 1);
    }
    if (copy == nullptr || watch.Failed()) {
        xmlFreeNode(copy);
        return E_OUTOFMEMORY;
    }
    ForgetWrappers(copy);
    LinkInPlaceOf(oldNode, copy);
    DropDetached(oldNode);
    return S_OK;
}

} // namespace dom
} // namespace devplatform
