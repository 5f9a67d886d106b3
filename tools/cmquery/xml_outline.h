// Provisioning documents as the tool prints them: the elements in document
// order, each with its depth, written as indented XML. Held flat, and
// walked with stacks of their own, since their depth is other people's.
#ifndef CMQUERY_XML_OUTLINE_H
#define CMQUERY_XML_OUTLINE_H

#include "dom_reading.h"

#include <functional>
#include <string>
#include <vector>

namespace cmquery {

struct OutlineElement {
    size_t depth;
    std::string name;
    std::vector<Attribute> attributes;
};

using XmlOutline = std::vector<OutlineElement>;

// Whether an element (and all under it) goes into the outline; `path` holds
// the "type" of each characteristic above it.
using ElementFilter =
    std::function<bool(const std::vector<std::string>& path, const std::string& name,
                       const std::vector<Attribute>& attributes)>;

// A filter that keeps every element.
bool KeepAll(const std::vector<std::string>& path, const std::string& name,
             const std::vector<Attribute>& attributes);

// The element and the elements under it, the element at `depth` (an
// outline starts at depth 0).
void AppendSubtree(IXMLDOMNode* node, size_t depth, const ElementFilter& keep, XmlOutline* outline);

// Two spaces a level, attribute values quoted and escaped, an element
// without children closed at once.
std::string IndentedXml(const XmlOutline& outline);

} // namespace cmquery

#endif
