// The configuration manager's view of settings: an ordered tree of
// characteristics and parms, as the provisioning vocabulary spells them.
#ifndef DEVPLATFORM_CFGMGR_SETTINGS_TREE_H
#define DEVPLATFORM_CFGMGR_SETTINGS_TREE_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace devplatform {
namespace cfgmgr {

struct Setting {
    enum class Kind { Characteristic, NoCharacteristic, Parm };
    Kind kind = Kind::Characteristic;
    // "type" of a characteristic or nocharacteristic, "name" of a parm.
    std::string key;
    // A parm's "value"; hasValue is false when the attribute is absent.
    std::string value;
    bool hasValue = false;
    // Parms and nested characteristics in document order.
    std::vector<Setting> children;
};

// A setting's place among its siblings, for hashing; the key is borrowed,
// so the setting must neither move nor change while the view is in use.
struct SlotView {
    Setting::Kind kind;
    std::string_view key;
    bool operator==(const SlotView& other) const { return kind == other.kind && key == other.key; }
};

struct SlotHash {
    size_t operator()(const SlotView& slot) const {
        return std::hash<std::string_view>()(slot.key) ^ static_cast<size_t>(slot.kind);
    }
};

// The store's contents: every top-level characteristic, in order.
typedef std::vector<Setting> SettingsList;

// First child of the given kind and key, or null.
Setting* FindChild(std::vector<Setting>& list, Setting::Kind kind, const std::string& key);
const Setting* FindChild(const std::vector<Setting>& list, Setting::Kind kind,
                         const std::string& key);

// Parms whose value is a secret, masked in answers and change sets.
bool IsSecretParm(const std::string& name);
extern const char kMaskedSecret[];

} // namespace cfgmgr
} // namespace devplatform

#endif
