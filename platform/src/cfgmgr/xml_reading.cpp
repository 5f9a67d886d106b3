#include "xml_reading.h"

#include "settings_limits.h"

#include <devplatform/errors.h>

#include <cstring>
#include <vector>

namespace devplatform {
namespace cfgmgr {

namespace {

// Entity references inside entities, followed no deeper than this; libxml2
// refuses deeper ones when it parses them.
const size_t kMaxEntityNesting = 40;

bool Append(std::string* value, const xmlChar* text) {
    if (text)
        value->append(reinterpret_cast<const char*>(text));
    return value->size() <= kMaxTextBytes;
}

} // namespace

HRESULT AttributeText(xmlAttrPtr attr, std::string* value) {
    value->clear();
    xmlNodePtr text = attr->children;
    if (text && text->type == XML_TEXT_NODE && !text->next)
        return Append(value, text->content) ? S_OK : S_FALSE;
    // Each reference is expanded where it stands, without recursion, and
    // the text stops growing past the limit: time and memory stay linear in
    // the limit however the references multiply.
    std::vector<xmlNodePtr> resume;
    xmlNodePtr node = text;
    for (;;) {
        for (; node; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (!Append(value, node->content))
                    return S_FALSE;
                continue;
            }
            if (node->type != XML_ENTITY_REF_NODE || !node->children ||
                node->children->type != XML_ENTITY_DECL)
                continue;
            xmlEntityPtr entity = reinterpret_cast<xmlEntityPtr>(node->children);
            if (!entity->children) {
                if (!Append(value, entity->content))
                    return S_FALSE;
                continue;
            }
            if (resume.size() == kMaxEntityNesting)
                return S_FALSE;
            resume.push_back(node->next);
            node = entity->children;
            break;
        }
        if (node)
            continue;
        if (resume.empty())
            return S_OK;
        node = resume.back();
        resume.pop_back();
    }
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
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

} // namespace cfgmgr
} // namespace devplatform
