#include "document.h"

#include "dom_text.h"
#include "node_objects.h"
#include "tree_edit.h"
#include "../internal/xml_memory.h"

#include "../internal/seam.h"

namespace devplatform {
namespace dom {

DocumentObject* DocumentObject::Create() {
    AllocWatch watch;
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (doc != nullptr)
        // Serialised as UTF-8 text, so no character needs escaping.
        doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    if (doc == nullptr || doc->encoding == nullptr || watch.Failed()) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    return Adopt(doc);
}

DocumentObject* DocumentObject::Adopt(xmlDocPtr doc) {
    // Names of the document's nodes are interned in its dictionary, not
    // allocated node by node. Nodes made before it keep their own copies,
    // which libxml2 tells apart when it frees them.
    if (doc->dict == nullptr)
        doc->dict = xmlDictCreate();
    DocumentObject* object =
        doc->dict != nullptr ? internal::SeamNew<DocumentObject>(doc) : nullptr;
    if (object == nullptr)
        xmlFreeDoc(doc);
    return object;
}

DocumentObject::DocumentObject(xmlDocPtr doc)
    : NodeImpl(reinterpret_cast<xmlNodePtr>(doc), this), xpath_(doc) {
    internal::CountComObject(1);
}

DocumentObject::~DocumentObject() {
    // Every node object is gone (each held a reference), so every detached
    // tree has been freed; the DTDs read the document as they go.
    for (xmlDtdPtr dtd : retiredDtds_)
        xmlFreeDtd(dtd);
    xmlFreeDoc(Doc());
    internal::CountComObject(-1);
}

HRESULT DocumentObject::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IXMLDOMNode || riid == IID_IXMLDOMDocument) {
        *ppv = static_cast<IXMLDOMDocument*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG DocumentObject::AddRef() {
    return ++refs_;
}

ULONG DocumentObject::Release() {
    ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

void DocumentObject::ReclaimIfDetached(xmlNodePtr node) {
    xmlNodePtr root = TreeRoot(node);
    // A retired DTD is freed with the document.
    if (root != Node() && root->type != XML_DTD_NODE)
        DropDetached(root);
}

HRESULT DocumentObject::createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) {
    return Guarded([&] { return CreateNode(type, name, namespaceURI, node); });
}

HRESULT DocumentObject::CreateNode(const VARIANT& type, BSTR name, BSTR namespaceURI,
                                   IXMLDOMNode** node) {
    if (node == nullptr)
        return E_INVALIDARG;
    *node = nullptr;
    LONG nodeType = 0;
    switch (type.vt) {
    case VT_I4:
        nodeType = type.lVal;
        break;
    case VT_INT:
        nodeType = type.intVal;
        break;
    case VT_UINT:
        nodeType = static_cast<LONG>(type.uintVal);
        break;
    default:
        return E_INVALIDARG;
    }
    if (nodeType < NODE_ELEMENT || nodeType > NODE_NOTATION)
        return E_INVALIDARG;
    // Only elements, and only without a namespace, are made here.
    if (nodeType != NODE_ELEMENT || SysStringLen(namespaceURI) != 0)
        return E_NOTIMPL;
    std::string elementName;
    HRESULT hr = XmlNameFromBstr(name, &elementName);
    if (FAILED(hr))
        return hr;
    AllocWatch watch;
    xmlNodePtr element = xmlNewDocNode(Doc(), nullptr, XmlChars(elementName), nullptr);
    if (element == nullptr || watch.Failed()) {
        xmlFreeNode(element);
        return E_OUTOFMEMORY;
    }
    hr = WrapNode(*this, element, node);
    if (FAILED(hr))
        xmlFreeNode(element);
    return hr;
}

HRESULT DocumentObject::get_documentElement(IXMLDOMElement** element) {
    if (element == nullptr)
        return E_INVALIDARG;
    *element = nullptr;
    xmlNodePtr root = xmlDocGetRootElement(Doc());
    if (root == nullptr)
        return S_FALSE;
    return WrapElement(*this, root, element);
}

} // namespace dom
} // namespace devplatform
