// The IXMLDOMNode operations, shared by the document and node objects.
// Out pointers are cleared first; each function may throw std::bad_alloc.
#ifndef DEVPLATFORM_XMLDOM_NODE_OPS_H
#define DEVPLATFORM_XMLDOM_NODE_OPS_H

#include "node_handle.h"

namespace devplatform {
namespace dom {
namespace ops {

HRESULT NodeName(const NodeHandle& self, BSTR* name);
HRESULT NodeValue(const NodeHandle& self, VARIANT* value);
HRESULT NodeType(const NodeHandle& self, DOMNodeType* type);
HRESULT ParentNode(const NodeHandle& self, IXMLDOMNode** parent);
HRESULT FirstChild(const NodeHandle& self, IXMLDOMNode** child);
HRESULT NextSibling(const NodeHandle& self, IXMLDOMNode** sibling);
HRESULT OwnerDocument(const NodeHandle& self, IXMLDOMDocument** document);
HRESULT Xml(const NodeHandle& self, BSTR* xml);
HRESULT SelectSingleNode(const NodeHandle& self, BSTR query, IXMLDOMNode** result);
HRESULT AppendChild(const NodeHandle& self, IXMLDOMNode* newChild, IXMLDOMNode** outNewChild);
HRESULT RemoveChild(const NodeHandle& self, IXMLDOMNode* childNode, IXMLDOMNode** outOldChild);
HRESULT CloneNode(const NodeHandle& self, VARIANT_BOOL deep, IXMLDOMNode** cloneRoot);

} // namespace ops
} // namespace dom
} // namespace devplatform

#endif
