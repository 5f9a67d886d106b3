// The namespace references of a subtree that is moved or removed. A node
// may refer only to a declaration in scope where it stands: those of its
// old ancestors are freed with them, and may mean something else, or
// nothing, at its new place.
#ifndef DEVPLATFORM_XMLDOM_NAMESPACE_FIXUP_H
#define DEVPLATFORM_XMLDOM_NAMESPACE_FIXUP_H

#include <devplatform/types.h>

#include <libxml/tree.h>

#include <unordered_map>

namespace devplatform {
namespace dom {

class NamespaceFixup {
public:
    NamespaceFixup() = default;
    ~NamespaceFixup();
    NamespaceFixup(const NamespaceFixup&) = delete;
    NamespaceFixup& operator=(const NamespaceFixup&) = delete;

    // Plans for root's tree, still where it stands, to stand under
    // newParent (null: parentless). Nothing to do for a parentless root;
    // else one pass, and no allocation, unless the tree refers to a
    // declaration outside it. E_OUTOFMEMORY, nothing changed, when memory
    // runs out. Throws std::bad_alloc.
    HRESULT Prepare(xmlNodePtr root, xmlNodePtr newParent);
    // Once root stands at its new place: points the tree's references at
    // declarations in scope there, declaring on root what nothing there
    // declares. No allocation.
    void Apply();

private:
    xmlNodePtr root_ = nullptr;
    // Each declaration the tree refers to, and the one to refer to instead.
    std::unordered_map<xmlNsPtr, xmlNsPtr> replacement_;
    // Declarations made for root, in the order found.
    xmlNsPtr made_ = nullptr;
    xmlNsPtr* madeEnd_ = &made_;
};

} // namespace dom
} // namespace devplatform

#endif
