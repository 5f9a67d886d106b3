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

// A new element with one attribute, not yet linked.
xmlNodePtr NewElement(xmlDocPtr doc, const char* name, const char* attribute, const char* value);

// The first child element called name whose attribute has the given value.
xmlNodePtr FindChild(xmlNodePtr parent, const char* name, const char* attribute,
                     const std::string& value);

// Names and values compare as C strings (libxml2's own comparison goes a
// byte at a time); a null text equals nothing.
bool SameText(const xmlChar* text, const char* other);
// Keys (types and names) match whatever the case of their ASCII letters.
bool SameKey(const xmlChar* key, const char* other);
// The attribute of that name, in whatever namespace; null when absent.
xmlAttrPtr FindAttribute(xmlNodePtr element, const char* name);
// The attribute's text as libxml2 holds it; null when absent.
const xmlChar* AttributeText(xmlNodePtr element, const char* name);
bool IsElement(xmlNodePtr node, const char* name);
// The store's "CM_GPRSEntries" characteristic; null when absent.
xmlNodePtr StoredCollection(xmlDocPtr store);
// The configuration manager's answer to the query request, from the parsed
// store: the collection copied in place of the query, passwords masked;
// null when the store has no such collection.
XmlPtr<xmlDoc> AnswerFromStore(xmlDocPtr store);

inline const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

inline const char* Text(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

} // namespace bench

#endif
