#include "answer.h"

#include <memory>

namespace devplatform {
namespace cfgmgr {

namespace {

const char* const kCollections[] = {"CM_PPPEntries", "CM_GPRSEntries", "CM_ProxyEntries",
                                    "CM_Mappings", "CM_Networks"};

const xmlChar* Xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

struct NodeFree {
    void operator()(xmlNodePtr node) const { xmlFreeNode(node); }
};
typedef std::unique_ptr<xmlNode, NodeFree> NodeHolder;

Setting Collection(const char* type) {
    Setting collection;
    collection.key = type;
    return collection;
}

// depth 0 is the collection itself; a non-recursive answer stops below 1.
xmlNodePtr BuildNode(xmlDocPtr doc, const Setting& setting, int depthLeft) {
    const bool isParm = setting.kind == Setting::Kind::Parm;
    NodeHolder node(xmlNewDocNode(doc, nullptr, Xml(isParm ? "parm" : "characteristic"), nullptr));
    if (!node || !xmlSetProp(node.get(), Xml(isParm ? "name" : "type"), Xml(setting.key.c_str())))
        return nullptr;
    if (isParm) {
        const bool secret = IsSecretParm(setting.key);
        if (setting.hasValue && !xmlSetProp(node.get(), Xml("value"),
                                            Xml(secret ? kMaskedSecret : setting.value.c_str())))
            return nullptr;
        return node.release();
    }
    if (depthLeft == 0)
        return node.release();
    for (const Setting& child : setting.children) {
        xmlNodePtr built = BuildNode(doc, child, depthLeft < 0 ? depthLeft : depthLeft - 1);
        if (!built)
            return nullptr;
        xmlAddChild(node.get(), built);
    }
    return node.release();
}

} // namespace

const Setting* FindQueried(const SettingsList& settings, const std::string& type) {
    if (const Setting* stored = FindChild(settings, Setting::Kind::Characteristic, type))
        return stored;
    // Short names: no allocation, so building them cannot fail.
    static const Setting kEmpty[] = {Collection(kCollections[0]), Collection(kCollections[1]),
                                     Collection(kCollections[2]), Collection(kCollections[3]),
                                     Collection(kCollections[4])};
    for (const Setting& empty : kEmpty)
        if (empty.key == type)
            return &empty;
    return nullptr;
}

xmlNodePtr BuildAnswer(xmlDocPtr doc, const Setting& collection, bool recursive) {
    return BuildNode(doc, collection, recursive ? -1 : 1);
}

} // namespace cfgmgr
} // namespace devplatform
