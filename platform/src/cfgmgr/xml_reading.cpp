#include "xml_reading.h"

#include <devplatform/errors.h>
#include <devplatform/xml_holders.h>

#include <cstring>

namespace devplatform {
namespace cfgmgr {

namespace {} // namespace

HRESULT AttributeText(xmlAttrPtr attr, std::string* value) {
    xmlNodePtr text = attr->children;
    if (!text) {
        value->clear();
        return S_OK;
    }
    if (text->type == XML_TEXT_NODE && !text->next) {
        value->assign(reinterpret_cast<const char*>(text->content));
        return S_OK;
    }
    XmlPtr<xmlChar> joined(xmlNodeListGetString(attr->doc, text, 1));
    if (!joined)
        return E_OUTOFMEMORY;
    value->assign(reinterpret_cast<const char*>(joined.get()));
    return S_OK;
}

namespace {

// A prefixed attribute keeps its prefix, as the store writes it.
std::string QualifiedName(xmlAttrPtr attr) {
    std::string name = reinterpret_cast<const char*>(attr->name);
    if (attr->ns && attr->ns->prefix)
        name = reinterpret_cast<const char*>(attr->ns->prefix) + (":" + name);
    return name;
}

bool Is(xmlAttrPtr attr, const char* name) {
    return name && !attr->ns && std::strcmp(reinterpret_cast<const char*>(attr->name), name) == 0;
}

} // namespace

HRESULT ReadAttribute(xmlNodePtr element, const char* name, std::string* value, bool* present) {
    *present = false;
    value->clear();
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (!Is(attr, name))
            continue;
        *present = true;
        return AttributeText(attr, value);
    }
    return S_OK;
}

HRESULT ReadAttributes(xmlNodePtr element, const ElementRule& rule, ElementAttributes* out) {
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        HRESULT hr;
        if (Is(attr, rule.key)) {
            out->hasKey = true;
            hr = AttributeText(attr, &out->key);
        } else if (Is(attr, rule.value)) {
            out->hasValue = true;
            hr = AttributeText(attr, &out->value);
        } else {
            out->others.push_back({QualifiedName(attr), std::string()});
            hr = AttributeText(attr, &out->others.back().value);
        }
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

bool IsIgnorable(xmlNodePtr node) {
    switch (node->type) {
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    case XML_TEXT_NODE:
        return xmlIsBlankNode(node) != 0;
    default:
        return false;
    }
}

} // namespace cfgmgr
} // namespace devplatform
