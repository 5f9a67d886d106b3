// The configuration manager's view of settings: an ordered tree of
// characteristics, parms and comments, keeping everything the store held.
#ifndef DEVPLATFORM_CFGMGR_SETTINGS_TREE_H
#define DEVPLATFORM_CFGMGR_SETTINGS_TREE_H

#include <string>
#include <string_view>
#include <vector>

namespace devplatform {
namespace cfgmgr {

struct Attribute {
    std::string name;
    std::string value;
};

struct Setting {
    enum class Kind { Characteristic, Parm, Comment };
    Kind kind = Kind::Characteristic;
    // "type" of a characteristic, "name" of a parm; empty for a comment.
    std::string key;
    // A parm's "value" (a comment's text); hasValue is false when absent.
    std::string value;
    bool hasValue = false;
    // Every other attribute ("datatype", "translation", ...), in order.
    std::vector<Attribute> attributes;
    // Parms, nested characteristics and comments in document order.
    std::vector<Setting> children;
};

// The store's document type line, kept so that a rewrite writes it again.
struct DocumentType {
    bool present = false;
    std::string name;
    std::string publicId;
    std::string systemId;
};

// The store's contents: the root's attributes, the top-level
// characteristics in order, and the comments around them.
struct SettingsList {
    DocumentType doctype;
    std::vector<Attribute> rootAttributes;
    std::vector<Setting> prolog; // comments before the root
    std::vector<Setting> items;  // top-level characteristics and comments
    std::vector<Setting> epilog; // comments after the root
};

// Entry types and parm names compare without regard to ASCII case, as the
// device's registry-backed settings do.
bool SameName(std::string_view a, std::string_view b);

// A setting's place among its siblings, for hashing; the key is borrowed,
// so the setting must neither move nor change while the view is in use.
struct SlotView {
    Setting::Kind kind;
    std::string_view key;
    bool operator==(const SlotView& other) const {
        return kind == other.kind && SameName(key, other.key);
    }
};

struct SlotHash {
    size_t operator()(const SlotView& slot) const;
};

// First child of the given kind whose key matches, or null.
Setting* FindChild(std::vector<Setting>& list, Setting::Kind kind, std::string_view key);
const Setting* FindChild(const std::vector<Setting>& list, Setting::Kind kind,
                         std::string_view key);

// The named extra attribute, or null.
const Attribute* FindAttribute(const std::vector<Attribute>& attributes, std::string_view name);

// Parms whose value is a secret, masked in answers and change sets.
bool IsSecretParm(std::string_view name);
extern const char kMaskedSecret[];

} // namespace cfgmgr
} // namespace devplatform

#endif
