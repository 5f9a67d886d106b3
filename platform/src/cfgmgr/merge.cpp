#include "merge.h"

#include <algorithm>
#include <unordered_map>

namespace devplatform {
namespace cfgmgr {

namespace {

// Below these sizes a scan is cheaper than building an index.
const size_t kIndexedStoredChildren = 16;
const size_t kIndexedSubmittedChildren = 4;

// The stored children one submitted characteristic is merged into. A whole
// document submitted back names every stored entry: a long list is indexed
// by slot (first position of each), so the merge stays linear.
class StoredChildren {
public:
    StoredChildren(std::vector<Setting>* list, size_t submittedChildren) : list_(list) {
        indexed_ = list->size() >= kIndexedStoredChildren &&
                   submittedChildren >= kIndexedSubmittedChildren;
        // Each submitted child appends at most one: the index's keys never move.
        if (indexed_)
            list->reserve(list->size() + submittedChildren);
    }

    // Sets *changed when it appends.
    Setting* FindOrAppend(Setting::Kind kind, const std::string& key, bool* changed) {
        if (Setting* found = Find(kind, key))
            return found;
        *changed = true;
        Setting fresh;
        fresh.kind = kind;
        fresh.key = key;
        list_->push_back(std::move(fresh));
        if (indexed_ && built_)
            index_.insert({{kind, list_->back().key}, list_->size() - 1});
        return &list_->back();
    }

    void RemoveCharacteristics(const std::string& key, bool* changed) {
        auto removed = std::remove_if(list_->begin(), list_->end(), [&](const Setting& s) {
            return s.kind == Setting::Kind::Characteristic && s.key == key;
        });
        if (removed == list_->end())
            return;
        list_->erase(removed, list_->end());
        *changed = true;
        // Positions after the first removed one shifted.
        index_.clear();
        built_ = false;
    }

private:
    Setting* Find(Setting::Kind kind, const std::string& key) {
        if (!indexed_)
            return FindChild(*list_, kind, key);
        if (!built_) {
            index_.reserve(list_->size());
            for (size_t i = 0; i < list_->size(); ++i)
                index_.insert({{(*list_)[i].kind, (*list_)[i].key}, i});
            built_ = true;
        }
        auto found = index_.find({kind, key});
        return found == index_.end() ? nullptr : &(*list_)[found->second];
    }

    std::vector<Setting>* list_;
    bool indexed_ = false;
    bool built_ = false;
    std::unordered_map<SlotView, size_t, SlotHash> index_;
};

void SetParm(StoredChildren* stored, const Setting& parm, bool* changed) {
    // No value says nothing new; a masked secret is the stored one echoed back.
    if (!parm.hasValue || (IsSecretParm(parm.key) && parm.value == kMaskedSecret))
        return;
    Setting* target = stored->FindOrAppend(Setting::Kind::Parm, parm.key, changed);
    if (target->hasValue && target->value == parm.value)
        return;
    target->value = parm.value;
    target->hasValue = true;
    *changed = true;
}

void MergeInto(Setting* stored, const Setting& submitted, bool* changed) {
    StoredChildren children(&stored->children, submitted.children.size());
    for (const Setting& child : submitted.children) {
        switch (child.kind) {
        case Setting::Kind::Parm:
            SetParm(&children, child, changed);
            break;
        case Setting::Kind::Characteristic:
            MergeInto(children.FindOrAppend(child.kind, child.key, changed), child, changed);
            break;
        case Setting::Kind::NoCharacteristic:
            children.RemoveCharacteristics(child.key, changed);
            break;
        }
    }
}

} // namespace

bool ApplyChange(SettingsList* settings, const Setting& topLevel) {
    bool changed = false;
    StoredChildren topLevelList(settings, 1);
    MergeInto(topLevelList.FindOrAppend(Setting::Kind::Characteristic, topLevel.key, &changed),
              topLevel, &changed);
    return changed;
}

} // namespace cfgmgr
} // namespace devplatform
