/*
 * Finds settings among siblings by kind and name, and compares and hashes those names. Comparison
 * and hash must keep folding case alike, here through FoldCase: names that compare equal but hash
 * apart would be missed by a hashed lookup. The finders scan from the front and return pointers
 * into the caller's list, good only until it grows.
 */
#include "settings_tree.h"

#include <algorithm>

namespace devplatform {

const char kMaskedSecret[] = "********";

bool IsSecretParm(std::string_view name) {
    return cfgmgr::SameName(name, "Password");
}

namespace cfgmgr {

namespace {

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

template <class List> auto FindIn(List& list, Setting::Kind kind, std::string_view key) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Setting& s) {
        return s.kind == kind && SameName(s.key, key);
    });
    return it == list.end() ? nullptr : &*it;
}

} // namespace

// Reads b up to a's length, so b must be at least as long; SameName compares the sizes first.
bool SameFoldedName(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

// FNV-1a over the folded bytes, so that names equal but for case collide.
size_t SlotHash::operator()(const SlotView& slot) const {
    size_t hash = static_cast<size_t>(2166136261u) ^ static_cast<size_t>(slot.kind);
    for (char c : slot.key) {
        hash ^= static_cast<unsigned char>(FoldCase(c));
        hash *= static_cast<size_t>(16777619u);
    }
    return hash;
}

Setting* FindChild(std::vector<Setting>& list, Setting::Kind kind, std::string_view key) {
    return FindIn(list, kind, key);
}

const Setting* FindChild(const std::vector<Setting>& list, Setting::Kind kind,
                         std::string_view key) {
    return FindIn(list, kind, key);
}

// Spelling must match exactly here: "Datatype" does not find "datatype".
const Attribute* FindAttribute(const AttributeList& attributes, std::string_view name) {
    for (const Attribute& attribute : attributes)
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

} // namespace cfgmgr
} // namespace devplatform
