// The COM objects of nodes other than the document: exactly one per
// libxml2 node, found through the node's _private pointer.
#ifndef DEVPLATFORM_XMLDOM_NODE_OBJECTS_H
#define DEVPLATFORM_XMLDOM_NODE_OBJECTS_H

#include <devplatform/xmldom.h>

#include <libxml/tree.h>

namespace devplatform {
namespace dom {

class DocumentObject;

// The node's object with one more reference (made on first use; the
// document node gives the document object). E_OUTOFMEMORY leaves the node
// unwrapped.
HRESULT WrapNode(DocumentObject& owner, xmlNodePtr node, IXMLDOMNode** out);
HRESULT WrapElement(DocumentObject& owner, xmlNodePtr element, IXMLDOMElement** out);

} // namespace dom
} // namespace devplatform

#endif
