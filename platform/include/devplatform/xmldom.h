// The XML DOM: DOMDocument and its node, element and document interfaces.
// Every interface pointer handed out carries one reference for the receiver.
#ifndef DEVPLATFORM_XMLDOM_H
#define DEVPLATFORM_XMLDOM_H

#include "com.h"
#include "oleauto.h"

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12
};

struct IXMLDOMDocument;

struct IXMLDOMNode : IUnknown {
    // Element or attribute name; "#text", "#document" and the like otherwise.
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    // VT_BSTR for attribute, text, comment and the like; VT_NULL and S_FALSE
    // for elements and the document.
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    // S_FALSE and null when there is none.
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    // The node and its descendants as XML text.
    virtual HRESULT get_xml(BSTR* xml) = 0;
    // First node in document order matching an XPath 1.0 expression
    // evaluated relative to this node: S_OK and the node; S_FALSE and null
    // when nothing matches; a failure for a malformed or empty expression or
    // one whose result is not a node-set.
    virtual HRESULT selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) = 0;
    // Makes newChild this node's last child (moving it from any old parent)
    // and returns it in outNewChild when that is given.
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) = 0;
    // Takes childNode out of this node's children; it lives on, parentless,
    // for whoever holds it, and is returned in outOldChild when that is
    // given. E_INVALIDARG when childNode is not a child of this node.
    virtual HRESULT removeChild(IXMLDOMNode* childNode, IXMLDOMNode** outOldChild) = 0;
    // A parentless copy in the same document; deep copies every descendant.
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) = 0;

protected:
    ~IXMLDOMNode() {}
};

struct IXMLDOMElement : IXMLDOMNode {
    // VT_BSTR when present; S_FALSE and VT_NULL when absent.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    // Adds the attribute or replaces its value. VT_BSTR, VT_INT, VT_I4 and
    // VT_UINT are stored as text; other types give E_INVALIDARG.
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT get_attributeCount(LONG* count) = 0;
    // Name of the attribute at a position (0-based, document order).
    virtual HRESULT get_attributeName(LONG index, BSTR* name) = 0;

protected:
    ~IXMLDOMElement() {}
};

struct IXMLDOMDocument : IXMLDOMNode {
    // Replaces the content by the parsed text. Text that does not parse:
    // S_FALSE, *isSuccessful VARIANT_FALSE and an empty document.
    virtual HRESULT loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) = 0;
    // A new parentless node of this document; type NODE_ELEMENT in a VT_UINT
    // or VT_I4, with a null or empty namespace.
    virtual HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) = 0;
    // S_FALSE and null when the document has no element.
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;

protected:
    ~IXMLDOMDocument() {}
};

extern const CLSID CLSID_DOMDocument;
extern const IID IID_IXMLDOMNode;
extern const IID IID_IXMLDOMElement;
extern const IID IID_IXMLDOMDocument;

#endif
