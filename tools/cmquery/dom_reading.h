// Reads of the working document through the DOM interfaces that CMQuery
// hands out. A failing DOM call throws ToolError with its code.
#ifndef CMQUERY_DOM_READING_H
#define CMQUERY_DOM_READING_H

#include "owners.h"

#include <devplatform/xmldom.h>

#include <functional>
#include <string>
#include <vector>

namespace cmquery {

// Throws ToolError for a failed DOM call: "reading the working document
// failed (CODE) in CALL", with `doing` for the first word.
void CheckDom(HRESULT hr, const char* doing, const char* call);

struct Element {
    ComPtr<IXMLDOMNode> node;
    std::string name;
};

// "characteristic", "#text" and so on.
std::string NodeName(IXMLDOMNode* node);

// The child elements, in document order.
std::vector<Element> ChildElements(IXMLDOMNode* node);

// Visits the child elements in document order, one held at a time, until
// `visit` says to stop (it may take the element's node); false when it did.
bool ForEachChildElement(IXMLDOMNode* node, const std::function<bool(Element& element)>& visit);

// Every element below `root` in document order, walked with a stack of its
// own since the depth is the document's to choose. `visit` gets the element,
// its depth (0 for the root's children) and its place among its parent's
// child elements, and says whether to walk below it.
void WalkElements(
    IXMLDOMNode* root,
    const std::function<bool(const Element& element, size_t depth, size_t index)>& visit);

// False when the node is no element or has no such attribute.
bool ReadAttribute(IXMLDOMNode* node, const std::string& name, std::string* value);

struct Attribute {
    std::string name;
    std::string value;
};

// Every attribute of the element, in document order.
std::vector<Attribute> Attributes(IXMLDOMNode* node);

} // namespace cmquery

#endif
