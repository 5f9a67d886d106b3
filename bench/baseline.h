// The same work done directly with libxml2's C API: the limit the library's
// operations are measured against.
#ifndef CMUTILS_BENCH_BASELINE_H
#define CMUTILS_BENCH_BASELINE_H

#include <devplatform/xml_holders.h>

#include <map>
#include <string>

namespace bench {

using devplatform::XmlPtr;

// Parses with the options any caller of untrusted text uses; null when the
// text is not well-formed.
XmlPtr<xmlDoc> ParseXml(const std::string& text);

// One evaluation context per document and each expression compiled once,
// as a careful direct user of libxml2 would keep them.
class XPath {
public:
    explicit XPath(xmlDocPtr doc);
    ~XPath();
    XPath(const XPath&) = delete;
    XPath& operator=(const XPath&) = delete;

    // The first node (document order) expression selects from context; null when none.
    xmlNodePtr First(xmlNodePtr context, const std::string& expression);

private:
    xmlXPathContextPtr context_;
    std::map<std::string, xmlXPathCompExprPtr> compiled_;
};

// The attribute's text as new 16-bit text (malloc); null when absent.
char16_t* AttributeUtf16(xmlNodePtr element, const char* name);

// The node as text, without formatting.
std::string Serialize(xmlNodePtr node);

// A new element with one attribute, not yet linked.
xmlNodePtr NewElement(xmlDocPtr doc, const char* name, const char* attribute, const char* value);

// The first child element called name whose attribute has the given value.
xmlNodePtr FindChild(xmlNodePtr parent, const char* name, const char* attribute,
                     const std::string& value);

inline const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

} // namespace bench

#endif
