// IXMLDOMNode's methods for any interface derived from it.
#ifndef DEVPLATFORM_XMLDOM_NODE_IMPL_H
#define DEVPLATFORM_XMLDOM_NODE_IMPL_H

#include "node_handle.h"
#include "node_ops.h"

namespace devplatform {
namespace dom {

// Passes each call on to a function in ops with this object as its NodeHandle, so one
// implementation serves each interface derived from IXMLDOMNode. Reference counting and
// QueryInterface are left to the derived class.
template <class Interface> class NodeImpl : public Interface, public NodeHandle {
public:
    NodeImpl(xmlNodePtr node, DocumentObject* owner) : NodeHandle(node, owner) {}

    // The string work can throw std::bad_alloc, which must not leave a COM method; Guarded turns
    // it into E_OUTOFMEMORY.
    HRESULT get_nodeName(BSTR* name) override {
        return Guarded([&] { return ops::NodeName(*this, name); });
    }
    HRESULT get_nodeValue(VARIANT* value) override {
        return Guarded([&] { return ops::NodeValue(*this, value); });
    }
    // Needs no Guarded: it maps one enum to another and allocates nothing.
    HRESULT get_nodeType(DOMNodeType* type) override { return ops::NodeType(*this, type); }
    HRESULT get_parentNode(IXMLDOMNode** parent) override {
        return Guarded([&] { return ops::ParentNode(*this, parent); });
    }
    HRESULT get_firstChild(IXMLDOMNode** child) override {
        return Guarded([&] { return ops::FirstChild(*this, child); });
    }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
        return Guarded([&] { return ops::NextSibling(*this, sibling); });
    }
    // Only takes a reference on the document that already exists, so nothing here can throw
    // std::bad_alloc.
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override {
        return ops::OwnerDocument(*this, document);
    }
    HRESULT get_xml(BSTR* xml) override {
        return Guarded([&] { return ops::Xml(*this, xml); });
    }
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) override {
        return Guarded([&] { return ops::SelectSingleNode(*this, query, result); });
    }
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override {
        return Guarded([&] { return ops::AppendChild(*this, newChild, outNewChild); });
    }
    HRESULT removeChild(IXMLDOMNode* childNode, IXMLDOMNode** outOldChild) override {
        return Guarded([&] { return ops::RemoveChild(*this, childNode, outOldChild); });
    }
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) override {
        return Guarded([&] { return ops::CloneNode(*this, deep, cloneRoot); });
    }

protected:
    // Protected, so code outside the hierarchy cannot delete an object through this type.
    ~NodeImpl() {}
};

} // namespace dom
} // namespace devplatform

#endif
