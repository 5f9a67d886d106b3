// The DOMDocument object: owns the libxml2 document, its XPath cache and
// every node of it, attached or not. References to it and its node objects
// may be taken and dropped on any thread (copies of one query on two
// threads share a document); the tree itself, and the last release of a
// node object, which may free a detached tree, are for one thread at a time.
#ifndef DEVPLATFORM_XMLDOM_DOCUMENT_H
#define DEVPLATFORM_XMLDOM_DOCUMENT_H

#include "node_impl.h"
#include "xpath_cache.h"

#include <atomic>
#include <vector>

namespace devplatform {
namespace dom {

class DocumentObject final : public NodeImpl<IXMLDOMDocument> {
public:
    // A new empty document with one reference; null when memory runs out.
    static DocumentObject* Create();
    // A document object for doc, which it takes over (freed on failure).
    static DocumentObject* Adopt(xmlDocPtr doc);

    explicit DocumentObject(xmlDocPtr doc);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) override;
    HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override;
    HRESULT get_documentElement(IXMLDOMElement** element) override;

    xmlDocPtr Doc() const { return reinterpret_cast<xmlDocPtr>(Node()); }
    XPathCache& XPath() { return xpath_; }

    // Called as the last object of node goes: frees node's tree when it is
    // detached from the document and no object lives in it any more.
    void ReclaimIfDetached(xmlNodePtr node);
    // Node objects of this document come and go.
    void CountNodeObject(int delta) { nodeObjects_ += delta; }

private:
    ~DocumentObject();
    HRESULT Load(BSTR text, VARIANT_BOOL* isSuccessful);
    HRESULT CreateNode(const VARIANT& type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node);
    void DiscardContent();
    void TakeContent(xmlDocPtr parsed);

    std::atomic<ULONG> refs_{1};
    long nodeObjects_ = 0;
    XPathCache xpath_;
    // Replaced DTDs: entity references anywhere in this document's nodes,
    // detached copies included, may still point at their declarations.
    std::vector<xmlDtdPtr> retiredDtds_;
};

} // namespace dom
} // namespace devplatform

#endif
