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

AnswerDocument::~AnswerDocument() {
    for (size_t i = placed_; i < answers_.size(); ++i)
        xmlFreeNode(answers_[i].answer);
}

void AnswerDocument::Prepare(xmlDocPtr doc) {
    if (doc_)
        return;
    // Answers are built in the queries' document, with its names, so that
    // placing one links it without a walk to rehome its nodes.
    doc_ = doc;
    parm_ = InternedNames(kParmRule);
    characteristic_ = InternedNames(kCharacteristicRule);
}

AnswerDocument::Names AnswerDocument::InternedNames(const ElementRule& rule) const {
    // A name that fails to intern is passed on as it is: the DOM copies it,
    // and the failed allocation fails the answer.
    xmlDictPtr dict = doc_->dict;
    auto intern = [dict](const char* name) {
        const xmlChar* interned = name && dict ? xmlDictLookup(dict, Xml(name), -1) : nullptr;
        return interned ? interned : Xml(name);
    };
    return {intern(rule.name), intern(rule.key), intern(rule.value)};
}

// The element of one stored setting, attributes and all, without children.
xmlNodePtr AnswerDocument::BuildElement(const Setting& setting) const {
    const Names& names = setting.kind == Setting::Kind::Parm ? parm_ : characteristic_;
    XmlPtr<xmlNode> node(dom::NewElement(doc_, names.element));
    // The vocabulary's own names are plain and new to the element: no
    // search for an attribute of that name, no namespace to look up. Keys
    // name the same parms and groups in every entry: each long one is kept
    // once.
    if (!node ||
        !dom::AppendNewAttribute(node.get(), names.key, setting.key, dom::LongValue::Interned))
        return nullptr;
    if (names.value && setting.hasValue &&
        !dom::AppendNewAttribute(node.get(), names.value,
                                 IsSecretParm(setting.key) ? std::string_view(kMaskedSecret)
                                                           : std::string_view(setting.value)))
        return nullptr;
    // A stored setting's other attributes are plain and distinct.
    for (const Attribute& attribute : setting.attributes)
        if (!dom::AppendNewAttribute(node.get(), Xml(attribute.name.c_str()), attribute.value))
            return nullptr;
    return node.release();
}

// Without recursion: the stored depth is whatever the store's text made it.
// Comments are the store's own and stay out of answers.
xmlNodePtr AnswerDocument::BuildTree(const Setting& top, bool recursive) const {
    XmlPtr<xmlNode> root(BuildElement(top));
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
        xmlNodePtr node = BuildElement(child);
        if (!node)
            return nullptr;
        xmlAddChild(current.node, node);
        // A non-recursive answer shows the groups below the top one empty.
        if (child.kind == Setting::Kind::Characteristic && recursive)
            open.push_back({&child, 0, node});
    }
    return root.release();
}

template <class Build> HRESULT AnswerDocument::AddBuilt(xmlNodePtr query, Build build) {
    // libxml2 carries on past some failed allocations; any of them fails the answer.
    dom::AllocWatch watch;
    Prepare(query->doc);
    XmlPtr<xmlNode> answer(build());
    if (!answer || watch.Failed())
        return E_OUTOFMEMORY;
    answers_.push_back({query, answer.get()});
    answer.release();
    return S_OK;
}

HRESULT AnswerDocument::PlaceAll(const AnswerPlacer& place) {
    for (; placed_ < answers_.size(); ++placed_) {
        HRESULT hr = place(answers_[placed_].query, answers_[placed_].answer);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT AnswerDocument::AddGroup(xmlNodePtr query, const Setting& group, bool recursive) {
    return AddBuilt(query, [&] { return BuildTree(group, recursive); });
}

HRESULT AnswerDocument::AddParm(xmlNodePtr query, const Setting& parm) {
    return AddBuilt(query, [&] { return BuildElement(parm); });
}

HRESULT AnswerDocument::AddAbsent(xmlNodePtr query, const ElementRule& rule,
                                  const std::string& key) {
    return AddBuilt(query, [&] {
        XmlPtr<xmlNode> node(dom::NewElement(doc_, Xml(rule.absent)));
        if (node && !dom::AppendNewAttribute(node.get(), Xml(rule.key), key))
            node.reset();
        return node.release();
    });
}

} // namespace cfgmgr
} // namespace devplatform
