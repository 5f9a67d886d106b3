// Helpers of the editing suites: documents loaded from text, their text,
// and the internal-check report lines.
#ifndef TESTS_EDIT_EDIT_SUPPORT_H
#define TESTS_EDIT_EDIT_SUPPORT_H

#include "library/library_fixture.h"

#include <cstddef>
#include <string>

// The node and everything under it as XML text ("" for an empty document).
std::string NodeXml(IXMLDOMNode* node);

// Replaces the document's content by xml; fails the test when it does not
// parse.
void LoadDocument(IXMLDOMDocument* doc, const std::u16string& xml);

// First node matching an XPath from the given context; null when none.
IXMLDOMNode* Select(IXMLDOMNode* context, const char16_t* xpath);

// The attribute's value, or "(absent)".
std::u16string AttributeOf(IXMLDOMNode* node, const char16_t* name);

// The report line of a failed internal check, issued from the document
// object's source file.
bool IsDocumentCheckReport(const std::u16string& line);
size_t CountCheckReports(const Lines& lines);

// text with every occurrence of from replaced by to; from must occur.
std::u16string Replaced(std::u16string text, const std::u16string& from, const std::u16string& to);

#endif
