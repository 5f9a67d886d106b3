// The IXMLDOMNode operations, shared by the document and node objects.
// Out pointers are cleared first; each function may throw std::bad_alloc.
#ifndef DEVPLATFORM_XMLDOM_NODE_OPS_H
#define DEVPLATFORM_XMLDOM_NODE_OPS_H

#include "node_handle.h"

#include <cstddef>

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
// libxml2 copies a tree by recursion: a deep copy of a tree more levels
// deep than this (far more than a loaded document has, far less than fills
// a thread's stack) is refused with E_FAIL.
const size_t kMaxCopyDepth = 4096;
HRESULT CloneNode(const NodeHandle& self, VARIANT_BOOL deep, IXMLDOMNode** cloneRoot);

} // namespace ops
} // namespace dom
} // namespace devplatform

#endif
