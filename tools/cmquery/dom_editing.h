// Changes of the working document through the DOM interfaces that CMQuery
// hands out, for what the library has no operation of its own. A failing
// DOM call throws ToolError with its code.
#ifndef CMQUERY_DOM_EDITING_H
#define CMQUERY_DOM_EDITING_H

#include "owners.h"

#include <jxconnmgrutils.h>

#include <string>

namespace cmquery {

// The document the query object works on.
ComPtr<IXMLDOMDocument> WorkingDocument(CMQuery& query);

// A new element with one attribute, made the parent's last child.
ComPtr<IXMLDOMNode> AppendElement(IXMLDOMNode* parent, const char* tag, const char* attribute,
                                  const std::string& value);

// Takes every node before `node` out of its parent.
void RemoveSiblingsBefore(IXMLDOMNode* node);

// Replaces the document's content by the text; false when the text is not
// well-formed XML (the document is then empty).
bool LoadDocument(IXMLDOMDocument* document, const std::u16string& xml);

} // namespace cmquery

#endif
