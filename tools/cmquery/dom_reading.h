// Reads of the working document through the DOM interfaces that CMQuery
// hands out. A failing DOM call throws ToolError with its code.
#ifndef CMQUERY_DOM_READING_H
#define CMQUERY_DOM_READING_H

#include "owners.h"

#include <devplatform/xmldom.h>

#include <string>
#include <vector>

namespace cmquery {

struct Element {
    ComPtr<IXMLDOMNode> node;
    std::string name;
};

// The child elements, in document order.
std::vector<Element> ChildElements(IXMLDOMNode* node);

// False when the node is no element or has no such attribute.
bool ReadAttribute(IXMLDOMNode* node, const std::string& name, std::string* value);

// The node and everything under it as XML text.
std::string NodeXml(IXMLDOMNode* node);

} // namespace cmquery

#endif
