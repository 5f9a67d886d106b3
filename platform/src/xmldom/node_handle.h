// What every COM object of this DOM knows: its libxml2 node and the
// document object that owns the tree.
#ifndef DEVPLATFORM_XMLDOM_NODE_HANDLE_H
#define DEVPLATFORM_XMLDOM_NODE_HANDLE_H

#include <devplatform/errors.h>
#include <devplatform/xmldom.h>

#include <libxml/tree.h>

#include <new>

namespace devplatform {
namespace dom {

class DocumentObject;

class NodeHandle {
public:
    NodeHandle(xmlNodePtr node, DocumentObject* owner) : node_(node), owner_(owner) {}
    xmlNodePtr Node() const { return node_; }
    DocumentObject& Owner() const { return *owner_; }
    // The handle behind a pointer of this DOM; null for any other object.
    static NodeHandle* Of(IUnknown* object) { return dynamic_cast<NodeHandle*>(object); }

protected:
    ~NodeHandle() {}
    void SetNode(xmlNodePtr node) { node_ = node; }

private:
    xmlNodePtr node_;
    DocumentObject* owner_;
};

// Runs a method body; memory running out in the C++ runtime is reported as
// E_OUTOFMEMORY, as the device's DOM does.
template <class Body> HRESULT Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace dom
} // namespace devplatform

#endif
