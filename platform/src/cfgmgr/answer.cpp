#include "answer.h"

#include "../internal/dom_internal.h"
#include "../internal/xml_memory.h"

#include <devplatform/errors.h>

namespace devplatform {
namespace cfgmgr {

namespace {

const char* const kCollections[] = {"CM_PPPEntries", "CM_GPRSEntries", "CM_ProxyEntries",
                                    "CM_Mappings", "CM_Networks"};

const xmlChar* Xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

Setting Collection(const char* type) {
    Setting collection;
    collection.key = type;
    return collection;
}

// The element of one stored setting, attributes and all, without children.
xmlNodePtr BuildElement(xmlDocPtr doc, const Setting& setting) {
    const ElementRule& rule = setting.kind == Setting::Kind::Parm ? kParmRule : kCharacteristicRule;
    XmlPtr<xmlNode> node(xmlNewDocNode(doc, nullptr, Xml(rule.name), nullptr));
    // The vocabulary's own names are plain and new to the element: no
    // search for an attribute of that name, no namespace to look up.
    if (!node || !dom::AppendNewAttribute(node.get(), rule.key, setting.key))
        return nullptr;
    if (rule.value && setting.hasValue &&
        !dom::AppendNewAttribute(node.get(), rule.value,
                                 IsSecretParm(setting.key) ? std::string_view(kMaskedSecret)
                                                           : std::string_view(setting.value)))
        return nullptr;
    for (const Attribute& attribute : setting.attributes)
        if (!xmlSetProp(node.get(), Xml(attribute.name.c_str()), Xml(attribute.value.c_str())))
            return nullptr;
    return node.release();
}

// Without recursion: the stored depth is whatever the store's text made it.
// Comments are the store's own and stay out of answers.
xmlNodePtr BuildTree(xmlDocPtr doc, const Setting& top, bool recursive) {
    XmlPtr<xmlNode> root(BuildElement(doc, top));
    if (!root)
        return nullptr;
    struct Open {
        const Setting* setting;
        size_t next;
        xmlNodePtr node;
    };
    std::vector<Open> open{{&top, 0, root.get()}};
    while (!open.empty()) {
        Open& current = open.back();
        if (current.next == current.setting->children.size()) {
            open.pop_back();
            continue;
        }
        const Setting& child = current.setting->children[current.next++];
        if (!HoldsSetting(child))
            continue;
        xmlNodePtr node = BuildElement(doc, child);
        if (!node)
            return nullptr;
        xmlAddChild(current.node, node);
        // A non-recursive answer shows the groups below the top one empty.
        if (child.kind == Setting::Kind::Characteristic && recursive)
            open.push_back({&child, 0, node});
    }
    return root.release();
}

} // namespace

const Setting* FindQueried(const std::vector<Setting>& topLevel, std::string_view type) {
    if (const Setting* stored = FindChild(topLevel, Setting::Kind::Characteristic, type))
        return stored;
    // Short names: no allocation, so building them cannot fail.
    static const Setting kEmpty[] = {Collection(kCollections[0]), Collection(kCollections[1]),
                                     Collection(kCollections[2]), Collection(kCollections[3]),
                                     Collection(kCollections[4])};
    for (const Setting& empty : kEmpty)
        if (SameName(empty.key, type))
            return &empty;
    return nullptr;
}

xmlNodePtr AnswerDocument::Root(xmlDocPtr handed) {
    if (!scratch_) {
        scratch_.reset(xmlNewDoc(Xml("1.0")));
        if (!scratch_)
            return nullptr;
        // Answers are built with the handed document's names, so they can
        // move into it; the reference keeps them whichever goes first.
        if (handed && handed->dict) {
            scratch_->dict = handed->dict;
            xmlDictReference(handed->dict);
        }
        xmlDocSetRootElement(scratch_.get(),
                             xmlNewDocNode(scratch_.get(), nullptr, Xml("answers"), nullptr));
    }
    return xmlDocGetRootElement(scratch_.get());
}

HRESULT AnswerDocument::Add(xmlNodePtr query, xmlNodePtr answer) {
    if (!answer)
        return E_OUTOFMEMORY;
    // Linked under the scratch root so the scratch document owns it.
    xmlAddChild(xmlDocGetRootElement(scratch_.get()), answer);
    answers_.push_back({query, answer});
    return S_OK;
}

template <class Build> HRESULT AnswerDocument::AddBuilt(xmlNodePtr query, Build build) {
    // libxml2 carries on past some failed allocations; any of them fails the answer.
    dom::AllocWatch watch;
    xmlNodePtr root = Root(query->doc);
    HRESULT hr = Add(query, root ? build(scratch_.get()) : nullptr);
    return SUCCEEDED(hr) && watch.Failed() ? E_OUTOFMEMORY : hr;
}

HRESULT AnswerDocument::AddGroup(xmlNodePtr query, const Setting& group, bool recursive) {
    return AddBuilt(query, [&](xmlDocPtr doc) { return BuildTree(doc, group, recursive); });
}

HRESULT AnswerDocument::AddParm(xmlNodePtr query, const Setting& parm) {
    return AddBuilt(query, [&](xmlDocPtr doc) { return BuildElement(doc, parm); });
}

HRESULT AnswerDocument::AddAbsent(xmlNodePtr query, const ElementRule& rule,
                                  const std::string& key) {
    return AddBuilt(query, [&](xmlDocPtr doc) {
        XmlPtr<xmlNode> node(xmlNewDocNode(doc, nullptr, Xml(rule.absent), nullptr));
        if (node && !dom::AppendNewAttribute(node.get(), rule.key, key))
            node.reset();
        return node.release();
    });
}

} // namespace cfgmgr
} // namespace devplatform
