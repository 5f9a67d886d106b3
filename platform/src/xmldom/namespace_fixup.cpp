#include "namespace_fixup.h"

#include "tree_walk.h"
#include "../internal/quiet_errors.h"

#include <devplatform/errors.h>

#include <libxml/xmlmemory.h>

#include <cstring>

namespace devplatform {
namespace dom {
namespace {

bool HasNamespace(xmlNodePtr node) {
    return (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) &&
           node->ns != nullptr;
}

// The declaration of prefix nearest to node, looking up from it.
xmlNsPtr InScope(xmlNodePtr node, const xmlChar* prefix) {
    for (; node != nullptr && node->type == XML_ELEMENT_NODE; node = node->parent)
        for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next)
            if (xmlStrEqual(ns->prefix, prefix))
                return ns;
    return nullptr;
}

// A free-standing copy of a declaration (xmlNewNs refuses the "xml"
// prefix and does not check its copies); null when memory runs out.
xmlNsPtr CopyDeclaration(const xmlNs& like) {
    // libxml2 reports a copy it could not make on its error channels.
    QuietErrors quiet;
    auto* ns = static_cast<xmlNsPtr>(xmlMalloc(sizeof(xmlNs)));
    if (ns == nullptr)
        return nullptr;
    std::memset(ns, 0, sizeof(xmlNs));
    ns->type = XML_LOCAL_NAMESPACE;
    ns->href = like.href != nullptr ? xmlStrdup(like.href) : nullptr;
    ns->prefix = like.prefix != nullptr ? xmlStrdup(like.prefix) : nullptr;
    if ((like.href != nullptr && ns->href == nullptr) ||
        (like.prefix != nullptr && ns->prefix == nullptr)) {
        xmlFreeNs(ns);
        return nullptr;
    }
    return ns;
}

} // namespace

NamespaceFixup::~NamespaceFixup() {
    if (made_ != nullptr)
        xmlFreeNsList(made_);
}

HRESULT NamespaceFixup::Prepare(xmlNodePtr root, xmlNodePtr newParent) {
    root_ = root;
    // Every tree the DOM leaves parentless has been through here, so it
    // refers only to declarations of its own: a tree built up by moving
    // parentless nodes costs no walk.
    if (root->parent == nullptr)
        return S_OK;
    // The "xml" namespace is the document's own and lives as long as it.
    xmlNsPtr xmlNamespace = root->doc != nullptr ? root->doc->oldNs : nullptr;
    auto refersOut = [xmlNamespace](xmlNodePtr node) {
        return HasNamespace(node) && node->ns != xmlNamespace;
    };
    if (!AnyInTree(root, refersOut))
        return S_OK;
    // Declarations inside the tree go with it.
    ForEachInTree(root, [this](xmlNodePtr node) {
        if (node->type == XML_ELEMENT_NODE)
            for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next)
                replacement_.emplace(ns, ns);
    });
    const bool failed = AnyInTree(root, [&](xmlNodePtr node) {
        if (!refersOut(node) || replacement_.count(node->ns) != 0)
            return false;
        xmlNsPtr near = InScope(newParent, node->ns->prefix);
        if (near == nullptr || !xmlStrEqual(near->href, node->ns->href)) {
            near = CopyDeclaration(*node->ns);
            if (near == nullptr)
                return true;
            *madeEnd_ = near;
            madeEnd_ = &near->next;
        }
        replacement_.emplace(node->ns, near);
        return false;
    });
    return failed ? E_OUTOFMEMORY : S_OK;
}

void NamespaceFixup::Apply() {
    if (replacement_.empty())
        return;
    ForEachInTree(root_, [this](xmlNodePtr node) {
        if (!HasNamespace(node))
            return;
        auto found = replacement_.find(node->ns);
        if (found != replacement_.end())
            node->ns = found->second;
    });
    if (made_ == nullptr)
        return;
    xmlNsPtr* end = &root_->nsDef;
    while (*end != nullptr)
        end = &(*end)->next;
    *end = made_;
    made_ = nullptr;
    madeEnd_ = &made_;
}

} // namespace dom
} // namespace devplatform
