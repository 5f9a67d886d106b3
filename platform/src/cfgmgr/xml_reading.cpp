#include "xml_reading.h"

#include "settings_limits.h"
#include "../internal/entity_text.h"

#include <devplatform/errors.h>

#include <cstring>

namespace devplatform {
namespace cfgmgr {

namespace {

// The text of an attribute that is one text node within the limit (most
// values: no entity to expand), or null.
const char* PlainText(xmlAttrPtr attr, size_t* bytes) {
    const xmlNodePtr only = attr->children;
    if (!only || only->next || only->type != XML_TEXT_NODE || !only->content)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(only->content);
    *bytes = strnlen(text, kMaxTextBytes + 1);
    return *bytes <= kMaxTextBytes ? text : nullptr;
}

// An attribute's text that is not plain, its references expanded.
HRESULT ExpandedText(xmlAttrPtr attr, std::string* value) {
    value->clear();
    return dom::AppendExpandedText(attr->children, kMaxTextBytes, value) ? S_OK : S_FALSE;
}

// The attribute's text shown in *view: its own, or expanded into storage.
HRESULT AttributeView(xmlAttrPtr attr, std::string* storage, std::string_view* view) {
    size_t bytes = 0;
    if (const char* text = PlainText(attr, &bytes)) {
        *view = std::string_view(text, bytes);
        return S_OK;
    }
    HRESULT hr = ExpandedText(attr, storage);
    *view = *storage;
    return hr;
}

} // namespace

HRESULT AttributeText(xmlAttrPtr attr, std::string* value) {
    size_t bytes = 0;
    if (const char* text = PlainText(attr, &bytes)) {
        value->assign(text, bytes);
        return S_OK;
    }
    return ExpandedText(attr, value);
}

bool AttributeTextFits(xmlAttrPtr attr, std::string* scratch) {
    size_t bytes = 0;
    return PlainText(attr, &bytes) || ExpandedText(attr, scratch) == S_OK;
}

namespace {

// A prefixed attribute keeps its prefix, as the store writes it.
std::string QualifiedName(xmlAttrPtr attr) {
    std::string name = reinterpret_cast<const char*>(attr->name);
    if (attr->ns && attr->ns->prefix)
        name = reinterpret_cast<const char*>(attr->ns->prefix) + (":" + name);
    return name;
}

// The names compared are a few letters long: compared inline, and the
// first letter settles most ("name", "type" and "value" differ there).
bool Is(xmlAttrPtr attr, const char* name) {
    if (!name || attr->ns)
        return false;
    const xmlChar* own = attr->name;
    while (*own && *own == static_cast<xmlChar>(*name)) {
        ++own;
        ++name;
    }
    return *own == static_cast<xmlChar>(*name);
}

} // namespace

xmlAttrPtr FindAttribute(xmlNodePtr element, const char* name) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
        if (Is(attr, name))
            return attr;
    return nullptr;
}

HRESULT ReadAttribute(xmlNodePtr element, const char* name, std::string* value, bool* present) {
    value->clear();
    const xmlAttrPtr attr = FindAttribute(element, name);
    *present = attr != nullptr;
    return attr ? AttributeText(attr, value) : S_OK;
}

HRESULT ReadAttributes(xmlNodePtr element, const ElementRule& rule, ElementAttributes* out) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        HRESULT hr;
        if (Is(attr, rule.key)) {
            out->hasKey = true;
            hr = AttributeView(attr, &out->keyText, &out->key);
        } else if (Is(attr, rule.value)) {
            out->hasValue = true;
            hr = AttributeView(attr, &out->valueText, &out->value);
        } else {
            out->others.push_back({QualifiedName(attr), std::string()});
            hr = AttributeText(attr, &out->others.back().value);
        }
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

const NameFacts::Facts& NameFacts::Learn(const xmlChar* name, Known* known) {
    known->name = name;
    known->facts.rule = RuleFor(reinterpret_cast<const char*>(name));
    const xmlChar* end = name;
    bool prefixed = false;
    for (; *end; ++end)
        prefixed = prefixed || *end == ':';
    known->facts.prefixed = prefixed;
    known->facts.declaresNamespace = xmlStrEqual(name, BAD_CAST "xmlns") != 0;
    known->facts.bytes = static_cast<size_t>(end - name);
    return known->facts;
}

} // namespace cfgmgr
} // namespace devplatform
