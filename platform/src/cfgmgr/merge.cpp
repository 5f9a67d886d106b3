#include "merge.h"

#include <algorithm>

namespace devplatform {
namespace cfgmgr {

namespace {

Setting* FindOrAppend(std::vector<Setting>* list, Setting::Kind kind, const std::string& key) {
    if (Setting* found = FindChild(*list, kind, key))
        return found;
    Setting fresh;
    fresh.kind = kind;
    fresh.key = key;
    list->push_back(std::move(fresh));
    return &list->back();
}

void SetParm(std::vector<Setting>* stored, const Setting& parm) {
    // No value says nothing new; a masked secret is the stored one echoed back.
    if (!parm.hasValue || (IsSecretParm(parm.key) && parm.value == kMaskedSecret))
        return;
    Setting* target = FindOrAppend(stored, Setting::Kind::Parm, parm.key);
    target->value = parm.value;
    target->hasValue = true;
}

void RemoveCharacteristics(std::vector<Setting>* stored, const std::string& key) {
    stored->erase(std::remove_if(stored->begin(), stored->end(),
                                 [&](const Setting& s) {
                                     return s.kind == Setting::Kind::Characteristic && s.key == key;
                                 }),
                  stored->end());
}

void MergeInto(Setting* stored, const Setting& submitted) {
    for (const Setting& child : submitted.children) {
        switch (child.kind) {
        case Setting::Kind::Parm:
            SetParm(&stored->children, child);
            break;
        case Setting::Kind::Characteristic:
            MergeInto(FindOrAppend(&stored->children, child.kind, child.key), child);
            break;
        case Setting::Kind::NoCharacteristic:
            RemoveCharacteristics(&stored->children, child.key);
            break;
        }
    }
}

} // namespace

void ApplyChange(SettingsList* settings, const Setting& topLevel) {
    MergeInto(FindOrAppend(settings, Setting::Kind::Characteristic, topLevel.key), topLevel);
}

} // namespace cfgmgr
} // namespace devplatform
