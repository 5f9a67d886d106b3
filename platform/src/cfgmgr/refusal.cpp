#include "refusal.h"

#include "settings_tree.h"
#include "vocabulary.h"
#include "store_text.h"
#include "xml_reading.h"

#include <devplatform/errors.h>

#include <string_view>
#include <unordered_map>

namespace devplatform {
namespace cfgmgr {

namespace {

// "CM_GPRSEntries/Internet/Enabled": the names of the element and the
// groups above it, below the root, escaped for a terminal and each cut as a
// quote is, so that the paths of many failures stay as short as their
// messages.
HRESULT PathOf(xmlNodePtr element, std::string* path) {
    std::vector<std::string> names;
    for (xmlNodePtr node = element; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
        const bool isRoot = !node->parent || node->parent->type != XML_ELEMENT_NODE;
        if (isRoot && node != element)
            break;
        const ElementRule* rule = RuleOf(node);
        std::string name(NameOf(node));
        bool present = false;
        if (rule && rule->key) {
            std::string key;
            HRESULT hr = ReadAttribute(node, rule->key, &key, &present);
            if (FAILED(hr))
                return hr;
            if (present)
                name = key;
        }
        names.push_back(Shortened(name));
    }
    path->clear();
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        AppendToPath(path, *it);
    return S_OK;
}

typedef std::unordered_map<xmlNodePtr, const std::string*> Descs;

std::string QualifiedName(const xmlChar* name, xmlNsPtr ns) {
    std::string qualified;
    if (ns && ns->prefix)
        qualified = reinterpret_cast<const char*>(ns->prefix) + std::string(":");
    return qualified + reinterpret_cast<const char*>(name);
}

// A failing element of the vocabulary is named by its error form.
std::string ElementName(xmlNodePtr element, const Descs& descs) {
    if (descs.count(element)) {
        const ElementRule* rule = RuleOf(element);
        if (rule && rule->error)
            return rule->error;
    }
    return QualifiedName(element->name, element->ns);
}

void AppendAttribute(std::string* out, const std::string& name, std::string_view value) {
    *out += ' ' + name + "=\"";
    AppendEscaped(out, value);
    *out += '"';
}

// The start tag, as submitted but for the marks; "/>" when it is empty.
HRESULT AppendStart(std::string* out, xmlNodePtr element, const Descs& descs) {
    *out += '<' + ElementName(element, descs);
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
        AppendAttribute(out, ns->prefix ? "xmlns:" + QualifiedName(ns->prefix, nullptr) : "xmlns",
                        reinterpret_cast<const char*>(ns->href));
    auto desc = descs.find(element);
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        // The mark's reason takes the place of a submitted one.
        if (desc != descs.end() && !attr->ns &&
            std::string_view(reinterpret_cast<const char*>(attr->name)) == "desc")
            continue;
        // As submitted: references are written as references, so that the
        // response grows no faster than the submission.
        *out += ' ' + QualifiedName(attr->name, attr->ns) + "=\"";
        for (xmlNodePtr part = attr->children; part; part = part->next) {
            if (part->type == XML_ENTITY_REF_NODE)
                *out += '&' + QualifiedName(part->name, nullptr) + ';';
            else if (part->content)
                AppendEscaped(out, reinterpret_cast<const char*>(part->content));
        }
        *out += '"';
    }
    if (desc != descs.end())
        AppendAttribute(out, "desc", *desc->second);
    *out += element->children ? ">" : "/>";
    return S_OK;
}

// Everything but elements, written as libxml2 would.
void AppendOther(std::string* out, xmlNodePtr node) {
    const char* content = node->content ? reinterpret_cast<const char*>(node->content) : "";
    switch (node->type) {
    case XML_TEXT_NODE:
        AppendEscaped(out, content);
        break;
    case XML_CDATA_SECTION_NODE:
        *out += std::string("<![CDATA[") + content + "]]>";
        break;
    case XML_COMMENT_NODE:
        *out += std::string("<!--") + content + "-->";
        break;
    case XML_PI_NODE:
        *out += "<?" + QualifiedName(node->name, nullptr) + (*content ? " " : "") + content + "?>";
        break;
    case XML_ENTITY_REF_NODE:
        *out += '&' + QualifiedName(node->name, nullptr) + ';';
        break;
    default:
        break;
    }
}

// Writes the submission without recursion, the failing elements marked.
HRESULT MarkedText(xmlNodePtr root, const std::vector<Failure>& failures, std::string* text) {
    Descs descs;
    for (const Failure& failure : failures)
        descs.insert({failure.element, &failure.desc});
    text->clear();
    HRESULT hr = AppendStart(text, root, descs);
    WalkBelow(
        root,
        [&](xmlNodePtr node) {
            if (FAILED(hr))
                return false;
            if (node->type != XML_ELEMENT_NODE) {
                AppendOther(text, node);
                return false;
            }
            hr = AppendStart(text, node, descs);
            return true;
        },
        [&](xmlNodePtr node) {
            if (node->children)
                *text += "</" + ElementName(node, descs) + ">";
        });
    if (root->children)
        *text += "</" + ElementName(root, descs) + ">";
    return hr;
}

} // namespace

HRESULT DescribeRefusal(xmlNodePtr root, const std::vector<Failure>& failures,
                        std::string* response, std::vector<RefusedElement>* refused) {
    response->clear();
    refused->clear();
    for (const Failure& failure : failures) {
        RefusedElement element{std::string(), failure.desc};
        if (failure.element) {
            HRESULT hr = PathOf(failure.element, &element.path);
            if (FAILED(hr))
                return hr;
        }
        refused->push_back(std::move(element));
    }
    return root ? MarkedText(root, failures, response) : S_OK;
}

} // namespace cfgmgr
} // namespace devplatform
