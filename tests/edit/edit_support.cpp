/*
 * Wraps the document calls and text handling that the editing tests share. Failed checks are
 * recorded without ending the test, so a helper still returns something to its caller. Documents
 * go in as text through LoadDocument and come back through NodeXml for comparison, with Replaced
 * deriving the expected text from the original.
 */
#include "edit_support.h"

#include <algorithm>

std::string NodeXml(IXMLDOMNode* node) {
    Bstr xml;
    EXPECT_EQ(node->get_xml(xml.out()), S_OK);
    return Narrow(U(xml.get()));
}

void LoadDocument(IXMLDOMDocument* doc, const std::u16string& xml) {
    BSTR text = SysAllocString(W(xml));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(doc->loadXML(text, &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
    SysFreeString(text);
}

// The caller owns the returned reference. No match also passes the check, as S_FALSE is not
// negative.
IXMLDOMNode* Select(IXMLDOMNode* context, const char16_t* xpath) {
    Bstr path(xpath);
    IXMLDOMNode* node = nullptr;
    EXPECT_GE(context->selectSingleNode(path.get(), &node), 0) << Narrow(xpath);
    return node;
}

// A null node or one without the element interface gives "(not an element)".
std::u16string AttributeOf(IXMLDOMNode* node, const char16_t* name) {
    ComPtr<IXMLDOMElement> element;
    if (node == nullptr ||
        FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.out()))))
        return u"(not an element)";
    Bstr attribute(name);
    VARIANT value;
    VariantInit(&value);
    std::u16string text = u"(absent)";
    if (element->getAttribute(attribute.get(), &value) == S_OK && value.vt == VT_BSTR)
        text = U(value.bstrVal);
    VariantClear(&value);
    return text;
}

// Start, source file name and line end must all fit; the text between them is free.
bool IsDocumentCheckReport(const std::u16string& line) {
    static const std::u16string kStart = u"Unknown: DEBUGCHK failed in file ";
    static const std::u16string kEnd = u" \r\n";
    return line.compare(0, kStart.size(), kStart) == 0 &&
           line.find(u"simcfgutil.cpp at line ") != std::u16string::npos &&
           line.size() > kEnd.size() &&
           line.compare(line.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

size_t CountCheckReports(const Lines& lines) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), IsDocumentCheckReport));
}

std::u16string Replaced(std::u16string text, const std::u16string& from, const std::u16string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::u16string::npos) << Narrow(from);
    while (at != std::u16string::npos) {
        text.replace(at, from.size(), to);
        // Searching on behind the inserted text ends the loop even when to contains from:
        // replacing a by aa in "ab" gives "aab".
        at = text.find(from, at + to.size());
    }
    return text;
}
