// The configuration manager's view of settings: an ordered tree of
// characteristics and parms, as the provisioning vocabulary spells them.
#ifndef DEVPLATFORM_CFGMGR_SETTINGS_TREE_H
#define DEVPLATFORM_CFGMGR_SETTINGS_TREE_H

#include <string>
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
