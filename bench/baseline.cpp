/*
 * Wraps libxml2's parsing, XPath evaluation and attribute access in small functions, and builds on
 * them the answer to a query over a parsed store. AnswerFromStore parses a request, finds the
 * collection in the store, copies it into the request and masks only the copy, so the store stays
 * unedited. Lookups return pointers into the caller's document, which last no longer than its
 * nodes, while AttributeUtf16 and AnswerFromStore hand over results the caller owns. An XPath
 * object is tied to one document, and First moves its context node on each call.
 */
#include "baseline.h"

#include "workload.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>

namespace bench {

XmlPtr<xmlDoc> ParseXml(const std::string& text) {
    return XmlPtr<xmlDoc>(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr,
                                        nullptr,
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// With libxml2's object cache, as the stand-in's DOM evaluates.
XPath::XPath(xmlDocPtr doc) : context_(xmlXPathNewContext(doc)) {
    if (context_)
        xmlXPathContextSetCache(context_, 1, -1, 0);
}

XPath::~XPath() {
    for (auto& entry : compiled_)
        xmlXPathFreeCompExpr(entry.second);
    xmlXPathFreeContext(context_);
}

xmlNodePtr XPath::First(xmlNodePtr context, const std::string& expression) {
    auto found = compiled_.find(expression);
    // A failed compilation is kept too, as null, so the expression is not compiled again and First
    // gives null for it.
    if (found == compiled_.end())
        found = compiled_.emplace(expression, xmlXPathCtxtCompile(context_, X(expression.c_str())))
                    .first;
    context_->node = context;
    xmlXPathObjectPtr result = xmlXPathCompiledEval(found->second, context_);
    xmlNodePtr first = nullptr;
    if (result && result->type == XPATH_NODESET && result->nodesetval &&
        result->nodesetval->nodeNr > 0)
        first = result->nodesetval->nodeTab[0];
    // Frees the result and its node table but not the nodes, which belong to the document, so
    // first stays valid.
    xmlXPathFreeObject(result);
    return first;
}

char16_t* AttributeUtf16(xmlNodePtr element, const char* name) {
    xmlAttrPtr attr = FindAttribute(element, name);
    if (!attr)
        return nullptr;
    const char* text = attr->children && attr->children->content
                           ? reinterpret_cast<const char*>(attr->children->content)
                           : "";
    size_t bytes = std::strlen(text);
    // Never more 16-bit units than UTF-8 bytes.
    auto* out = static_cast<char16_t*>(std::malloc((bytes + 1) * sizeof(char16_t)));
    if (!out)
        return nullptr;
    size_t n = 0;
    for (size_t i = 0; i < bytes;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits: for E2
        // 82 AC two follow, and cp goes 0x2, 0x82, 0x20AC. The text must be valid UTF-8.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += 1 + extra;
        // Above 0xFFFF a surrogate pair is needed: 0x1F600 leaves 0xF600, giving 0xD83D and
        // 0xDE00.
        if (cp >= 0x10000) {
            out[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(cp);
        }
    }
    out[n] = 0;
    return out;
}

xmlNodePtr NewElement(xmlDocPtr doc, const char* name, const char* attribute, const char* value) {
    xmlNodePtr node = xmlNewDocNode(doc, nullptr, X(name), nullptr);
    xmlSetProp(node, X(attribute), X(value));
    return node;
}

xmlNodePtr FindChild(xmlNodePtr parent, const char* name, const char* attribute,
                     const std::string& value) {
    for (xmlNodePtr child = parent->children; child; child = child->next) {
        if (IsElement(child, name) && SameText(AttributeText(child, attribute), value.c_str()))
            return child;
    }
    return nullptr;
}

bool SameText(const xmlChar* text, const char* other) {
    return text && std::strcmp(Text(text), other) == 0;
}

bool SameKey(const xmlChar* key, const char* other) {
    if (!key)
        return false;
    // Bytes other than A to Z compare exactly. When one text is shorter, its terminator differs
    // from the other's byte and ends the loop, so neither is read past its end.
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; fold(*key) == fold(static_cast<unsigned char>(*other)); ++key, ++other)
        if (!*key)
            return true;
    return false;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, const char* name) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
        if (SameText(attr->name, name))
            return attr;
    return nullptr;
}

const xmlChar* AttributeText(xmlNodePtr element, const char* name) {
    xmlAttrPtr attr = FindAttribute(element, name);
    // An attribute without a text node gives null here, while AttributeUtf16 turns it into empty
    // text.
    return attr && attr->children ? attr->children->content : nullptr;
}

bool IsElement(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && SameText(node->name, name);
}

namespace {

// The answer shows every password as asterisks.
void MaskSecrets(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (IsElement(child, "parm")) {
            if (SameKey(AttributeText(child, "name"), "Password"))
                xmlSetProp(child, X("value"), X("********"));
        } else if (child->type == XML_ELEMENT_NODE) {
            MaskSecrets(child);
        }
    }
}

} // namespace

xmlNodePtr StoredCollection(xmlDocPtr store) {
    return FindChild(xmlDocGetRootElement(store), "characteristic", "type", "CM_GPRSEntries");
}

XmlPtr<xmlDoc> AnswerFromStore(xmlDocPtr store) {
    XmlPtr<xmlDoc> request = ParseXml(kQueryRequest);
    xmlNodePtr collection = store ? StoredCollection(store) : nullptr;
    if (!request || !collection)
        return nullptr;
    // The query has to be the first node under the request's root; blank text before it would be
    // replaced instead.
    xmlNodePtr query = xmlDocGetRootElement(request.get())->children;
    xmlNodePtr answer = xmlDocCopyNode(collection, request.get(), 1);
    MaskSecrets(answer);
    xmlReplaceNode(query, answer);
    // xmlReplaceNode only unlinks the old node, so it must be freed here.
    xmlFreeNode(query);
    return request;
}

} // namespace bench
