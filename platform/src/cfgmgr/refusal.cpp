#include "refusal.h"

#include "vocabulary.h"
#include "xml_owners.h"
#include "xml_reading.h"

#include "../xmldom/xml_memory.h"

#include <devplatform/errors.h>

#include <algorithm>
#include <unordered_map>

namespace devplatform {
namespace cfgmgr {

namespace {

const xmlChar* Xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// "CM_GPRSEntries/Internet/Enabled": the names of the element and the
// groups above it, below the root, escaped for a terminal.
HRESULT PathOf(xmlNodePtr element, std::string* path) {
    std::vector<std::string> names;
    for (xmlNodePtr node = element; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
        const bool isRoot = !node->parent || node->parent->type != XML_ELEMENT_NODE;
        if (isRoot && node != element)
            break;
        const ElementRule* rule = RuleFor(NameOf(node));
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
        names.push_back(Escaped(name));
    }
    path->clear();
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        *path += (path->empty() ? "" : "/") + *it;
    return S_OK;
}

// Renames the element to its error form and sets its "desc".
bool Mark(xmlNodePtr copy, const std::string& desc) {
    const ElementRule* rule = RuleFor(NameOf(copy));
    if (rule && rule->error)
        xmlNodeSetName(copy, Xml(rule->error));
    return xmlSetProp(copy, Xml("desc"), Xml(desc.c_str())) != nullptr;
}

// Walks the original and its copy side by side (the copy has the same
// shape) and marks the copies of the failing elements.
bool MarkCopy(xmlNodePtr root, xmlNodePtr copy,
              const std::unordered_map<xmlNodePtr, const std::string*>& descs) {
    xmlNodePtr a = root;
    xmlNodePtr b = copy;
    for (;;) {
        auto found = descs.find(a);
        if (found != descs.end() && !Mark(b, *found->second))
            return false;
        if (a->type == XML_ELEMENT_NODE && a->children && b->children) {
            a = a->children;
            b = b->children;
            continue;
        }
        while (a != root && !a->next) {
            a = a->parent;
            b = b->parent;
        }
        if (a == root || !b->next)
            return true;
        a = a->next;
        b = b->next;
    }
}

HRESULT MarkedText(xmlNodePtr root, const std::vector<Failure>& failures, std::string* text) {
    std::unordered_map<xmlNodePtr, const std::string*> descs;
    for (const Failure& failure : failures)
        descs.insert({failure.element, &failure.desc});
    dom::AllocWatch watch;
    DocHolder doc(xmlNewDoc(Xml("1.0")));
    xmlNodePtr copy = doc ? xmlDocCopyNode(root, doc.get(), 1) : nullptr;
    if (!copy)
        return E_OUTOFMEMORY;
    xmlDocSetRootElement(doc.get(), copy);
    if (!MarkCopy(root, copy, descs) || watch.Failed())
        return E_OUTOFMEMORY;
    return DumpNode(copy, text);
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
