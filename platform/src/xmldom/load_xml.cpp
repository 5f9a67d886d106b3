// loadXML: parse into a scratch document, then move its content into this
// document, whose libxml2 document stays the same for the object's life.
#include "document.h"
#include "../internal/dom_internal.h"
#include "../internal/entity_text.h"

#include "dom_text.h"
#include "../internal/quiet_errors.h"
#include "tree_edit.h"
#include "tree_walk.h"
#include "../internal/xml_memory.h"

#include <devplatform/xml_holders.h>

#include <climits>

namespace devplatform {
namespace dom {
namespace {

// Untrusted text: nothing from the network, no external subset, no entity
// substitution (libxml2 itself refuses entity expansion bombs), and the
// text is UTF-8 whatever its declaration says. (Naming the encoding to the
// parser instead switches its input in a way that crashes libxml2 2.9 when
// an allocation there fails.) Names go to the document's dictionary and
// short texts into their nodes, as the DOM's own builders do.
const int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                          XML_PARSE_IGNORE_ENC | XML_PARSE_COMPACT;

using ParsedDoc = XmlPtr<xmlDoc>;

// The parsed document, or null when the text is not well-formed XML. It
// shares `shared`, when given, so that its nodes can move in beside nodes
// that still use it; else it has a dictionary of its own.
ParsedDoc Parse(const std::string& text, xmlDictPtr shared) {
    XmlPtr<xmlParserCtxt> parser(xmlNewParserCtxt());
    if (parser == nullptr)
        return nullptr;
    if (shared != nullptr) {
        UseDictionary(&parser->dict, shared);
        // The parser knows these names by their address in its dictionary.
        parser->str_xml = xmlDictLookup(shared, BAD_CAST "xml", 3);
        parser->str_xmlns = xmlDictLookup(shared, BAD_CAST "xmlns", 5);
        parser->str_xml_ns = xmlDictLookup(shared, XML_XML_NAMESPACE, -1);
        if (!parser->str_xml || !parser->str_xmlns || !parser->str_xml_ns)
            return nullptr;
    }
    ParsedDoc doc(xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()),
                                    nullptr, nullptr, kParseOptions));
    // The parser bounds the dictionary while it reads; past that, a name
    // that failed to intern would leave a node without a name unnoticed.
    xmlDictSetLimit(parser->dict, 0);
    if (!parser->wellFormed)
        doc.reset();
    return doc;
}

// Points a moved node (and its attributes) at its new document, and its
// uses of the scratch document's "xml" namespace at the new one's.
void Rehome(xmlNodePtr node, xmlDocPtr doc, xmlNsPtr oldXmlNs, xmlNsPtr newXmlNs) {
    node->doc = doc;
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) &&
        node->ns != nullptr && node->ns == oldXmlNs)
        node->ns = newXmlNs;
}

void RehomeTree(xmlNodePtr root, xmlDocPtr doc, xmlNsPtr oldXmlNs, xmlNsPtr newXmlNs) {
    ForEachInTree(root, [&](xmlNodePtr node) { Rehome(node, doc, oldXmlNs, newXmlNs); });
    if (root->type != XML_DTD_NODE)
        return;
    // The declarations, and the parsed content of entities, go along.
    for (xmlNodePtr decl = root->children; decl != nullptr; decl = decl->next) {
        decl->doc = doc;
        if (decl->type == XML_ENTITY_DECL)
            for (xmlNodePtr content = decl->children; content != nullptr; content = content->next)
                ForEachInTree(content,
                              [&](xmlNodePtr node) { Rehome(node, doc, oldXmlNs, newXmlNs); });
    }
}

// libxml2's own readings of a string value (XPath's) expand entity
// references without a bound: a document standing for far more text than it
// spells is refused as the parser refuses other bombs.
bool WithinExpansion(xmlDocPtr doc, size_t spelled) {
    if (!doc->intSubset || !doc->intSubset->entities)
        return true;
    return ExpandsWithin(doc, kExpansionFloor + kExpansionRatio * static_cast<uint64_t>(spelled));
}

} // namespace

HRESULT DocumentObject::loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) {
    return Guarded([&] { return Load(bstrXML, isSuccessful); });
}

HRESULT DocumentObject::Load(BSTR text, VARIANT_BOOL* isSuccessful) {
    if (isSuccessful == nullptr)
        return E_INVALIDARG;
    *isSuccessful = VARIANT_FALSE;
    // Room to retire the current DTD, so that discarding cannot fail.
    if (Doc()->intSubset != nullptr)
        retiredDtds_.reserve(retiredDtds_.size() + 1);
    std::string utf8;
    if (FAILED(XmlTextFromBstr(text, &utf8)) || utf8.size() > INT_MAX) {
        DiscardContent();
        return S_FALSE;
    }
    AllocWatch watch;
    ParsedDoc parsed;
    {
        QuietErrors quiet;
        // Content that no object holds goes whole at the discard, and its
        // names with it: a document loaded again and again keeps only the
        // names of what it holds.
        const bool alone = nodeObjects_ == 0 && Doc()->intSubset == nullptr && retiredDtds_.empty();
        parsed = Parse(utf8, alone ? nullptr : Doc()->dict);
    }
    if (watch.Failed())
        return E_OUTOFMEMORY;
    DiscardContent();
    if (parsed == nullptr || !WithinExpansion(parsed.get(), utf8.size()))
        return S_FALSE;
    TakeContent(parsed.get());
    *isSuccessful = VARIANT_TRUE;
    return S_OK;
}

void DocumentObject::DiscardContent() {
    xmlDocPtr doc = Doc();
    if (xmlDtdPtr dtd = doc->intSubset) {
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
        doc->intSubset = nullptr;
        retiredDtds_.push_back(dtd);
    }
    while (xmlNodePtr child = doc->children) {
        xmlUnlinkNode(child);
        DropDetached(child);
    }
}

void DocumentObject::TakeContent(xmlDocPtr parsed) {
    xmlDocPtr doc = Doc();
    if (parsed->dict != nullptr)
        UseDictionary(&doc->dict, parsed->dict);
    xmlNsPtr oldXmlNs = parsed->oldNs;
    if (doc->oldNs == nullptr) {
        doc->oldNs = parsed->oldNs;
        parsed->oldNs = nullptr;
    }
    xmlNsPtr newXmlNs = doc->oldNs;
    doc->children = parsed->children;
    doc->last = parsed->last;
    doc->intSubset = parsed->intSubset;
    parsed->children = parsed->last = nullptr;
    parsed->intSubset = nullptr;
    for (xmlNodePtr child = doc->children; child != nullptr; child = child->next) {
        child->parent = reinterpret_cast<xmlNodePtr>(doc);
        RehomeTree(child, doc, oldXmlNs, newXmlNs);
    }
}

} // namespace dom
} // namespace devplatform
