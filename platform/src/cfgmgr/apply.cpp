#include "apply.h"

#include "vocabulary.h"
#include "xml_reading.h"

#include <devplatform/errors.h>

#include <algorithm>
#include <cassert>
#include <optional>
#include <unordered_map>

namespace devplatform {
namespace cfgmgr {

namespace {

// Where the walk notes what the submission changes. A probe runs on the
// store's own settings and writes nothing: its first change ends it.
struct ChangeNote {
    bool probing = false;
    bool changed = false;
    // Notes a change; whether to make it.
    bool Make() {
        changed = true;
        return !probing;
    }
    bool stopped() const { return probing && changed; }
};

// Below these sizes a scan is cheaper than building an index.
const size_t kIndexedStoredChildren = 16;
const size_t kIndexedSubmittedChildren = 4;

// The stored children one submitted characteristic is merged into. A whole
// document submitted back names every stored entry: a long list is indexed
// by slot (first position of each), so the merge stays linear.
class StoredChildren {
public:
    // A list that may grow gets room first; one that is only read (the
    // store's own settings, shared) is left exactly as it is.
    StoredChildren(std::vector<Setting>* list, size_t submittedChildren, bool mayGrow)
        : list_(list) {
        indexed_ = list->size() >= kIndexedStoredChildren &&
                   submittedChildren >= kIndexedSubmittedChildren;
        // Each submitted child appends at most one: the index's keys never move.
        if (indexed_ && mayGrow)
            list->reserve(list->size() + submittedChildren);
    }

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

    // Null when a probe would append.
    Setting* FindOrAppend(Setting::Kind kind, const std::string& key, ChangeNote* note) {
        if (Setting* found = Find(kind, key))
            return found;
        if (!note->Make())
            return nullptr;
        // The index borrows the list's keys: growing past the room made for
        // the submitted children would move them under it.
        assert(!built_ || list_->size() < list_->capacity());
        Setting fresh;
        fresh.kind = kind;
        fresh.key = key;
        list_->push_back(std::move(fresh));
        if (indexed_ && built_)
            index_.insert({{kind, list_->back().key}, list_->size() - 1});
        return &list_->back();
    }

    // Every child of the kind whose key matches; every one of the kind
    // when key is null.
    void Remove(Setting::Kind kind, const std::string* key, ChangeNote* note) {
        auto matches = [&](const Setting& s) {
            return s.kind == kind && (!key || SameName(s.key, *key));
        };
        auto first = std::find_if(list_->begin(), list_->end(), matches);
        if (first == list_->end() || !note->Make())
            return;
        list_->erase(std::remove_if(first, list_->end(), matches), list_->end());
        // Positions after the first removed one shifted.
        index_.clear();
        built_ = false;
    }

private:
    std::vector<Setting>* list_;
    bool indexed_ = false;
    bool built_ = false;
    std::unordered_map<SlotView, size_t, SlotHash> index_;
};

// Counts up to limit, enough to tell whether to index.
size_t ElementChildren(xmlNodePtr element, size_t limit) {
    size_t count = 0;
    for (xmlNodePtr child = element->children; child && count < limit; child = child->next)
        count += child->type == XML_ELEMENT_NODE;
    return count;
}

// Sets each submitted attribute on the stored setting; the others stay.
void MergeAttributes(Setting* stored, const std::vector<Attribute>& submitted, ChangeNote* note) {
    for (const Attribute& attribute : submitted) {
        auto it = std::find_if(stored->attributes.begin(), stored->attributes.end(),
                               [&](const Attribute& a) { return a.name == attribute.name; });
        const bool differs = it == stored->attributes.end() || it->value != attribute.value;
        if (!differs)
            continue;
        if (!note->Make())
            return;
        if (it == stored->attributes.end())
            stored->attributes.push_back(attribute);
        else
            it->value = attribute.value;
    }
}

// One open characteristic of the submission and the stored group it names.
struct Level {
    std::string key;
    // Null while the group is not stored (and for the root's level, whose
    // list is the top level).
    Setting* group = nullptr;
    std::vector<Setting>* list = nullptr;
    xmlNodePtr element = nullptr; // the submitted group
    bool mayGrow = false;         // whether the submission changes anything
    std::optional<StoredChildren> children;

    StoredChildren& Children() {
        if (!children)
            children.emplace(list,
                             ElementChildren(element, list->size() < kIndexedStoredChildren
                                                          ? 0
                                                          : static_cast<size_t>(-1)),
                             mayGrow);
        return *children;
    }
};

class Applier {
public:
    Applier(const CheckedSubmission& submission, SettingsList* settings, bool probing,
            AnswerDocument* answers, Applied* out)
        : submission_(submission), settings_(settings), answers_(answers), out_(out) {
        note_.probing = probing;
    }

    HRESULT Run() {
        levels_.emplace_back();
        levels_.back().list = &settings_->items;
        levels_.back().element = submission_.root;
        levels_.back().mayGrow = MayGrow();
        WalkBelow(
            submission_.root, [this](xmlNodePtr node) { return Enter(node); },
            [this](xmlNodePtr) { levels_.pop_back(); });
        out_->changed = note_.changed;
        if (FAILED(hr_))
            return hr_;
        return out_->failures.empty() ? S_OK : out_->failures.front().hr;
    }

private:
    // Whether to walk into the node: only groups are walked into, so each
    // leave closes one.
    bool Enter(xmlNodePtr node) {
        // The checker let through only vocabulary elements, blanks and comments.
        if (FAILED(hr_) || note_.stopped() || node->type != XML_ELEMENT_NODE)
            return false;
        const ElementRule& rule = *RuleOf(node);
        ElementAttributes attributes;
        hr_ = ReadAttributes(node, rule, &attributes);
        if (FAILED(hr_))
            return false;
        switch (rule.action) {
        case Action::Group:
            EnterGroup(node, attributes);
            return true;
        case Action::SetParm:
            SetParm(attributes);
            break;
        case Action::RemoveGroup:
            RemoveGroup(attributes.key);
            break;
        case Action::RemoveParm:
            if (levels_.back().list)
                Writable().Children().Remove(Setting::Kind::Parm, &attributes.key, &note_);
            break;
        case Action::QueryGroup:
        case Action::QueryParm:
            Query(node, rule, attributes.key);
            break;
        case Action::Document:
        case Action::Answer:
            break;
        }
        return false;
    }

    // Changes happen only in a submission the checker found changing: the
    // settings of one without changes are the store's own, shared.
    Level& Writable() {
        assert(submission_.changes);
        return levels_.back();
    }

    // Only a copy grows: the store's own lists are left exactly as they are.
    bool MayGrow() const { return submission_.changes && !note_.probing; }

    void EnterGroup(xmlNodePtr node, const ElementAttributes& attributes) {
        Level level;
        level.key = attributes.key;
        level.element = node;
        level.mayGrow = MayGrow();
        const bool creates = ElementChildren(node, 1) == 0 || !attributes.others.empty();
        Level& parent = levels_.back();
        if (parent.list)
            level.group = parent.Children().Find(Setting::Kind::Characteristic, level.key);
        if (level.group)
            level.list = &level.group->children;
        levels_.push_back(std::move(level));
        if (creates && StoreLevels())
            MergeAttributes(Writable().group, attributes.others, &note_);
    }

    // Stores the innermost group if it was not, with every group above it;
    // false when a probe would store one.
    bool StoreLevels() {
        size_t first = levels_.size() - 1;
        while (!levels_[first].list)
            --first;
        for (size_t i = first + 1; i < levels_.size(); ++i) {
            Setting* group = levels_[i - 1].Children().FindOrAppend(Setting::Kind::Characteristic,
                                                                    levels_[i].key, &note_);
            if (!group)
                return false;
            levels_[i].group = group;
            levels_[i].list = &group->children;
        }
        return true;
    }

    void SetParm(const ElementAttributes& parm) {
        // A masked secret is the stored one echoed back: it sets no value.
        const bool setsValue =
            parm.hasValue && !(IsSecretParm(parm.key) && parm.value == kMaskedSecret);
        Setting* target = nullptr;
        if (setsValue) {
            if (!StoreLevels())
                return;
            target = Writable().Children().FindOrAppend(Setting::Kind::Parm, parm.key, &note_);
            if (!target)
                return;
            if (!target->hasValue || target->value != parm.value) {
                if (!note_.Make())
                    return;
                target->value = parm.value;
                target->hasValue = true;
            }
            if (IsSecretParm(parm.key) && !NoteSecretSet(*target))
                return;
        } else if (!parm.others.empty() && levels_.back().list) {
            // Without a value only a stored parm's metadata can change.
            target = Writable().Children().Find(Setting::Kind::Parm, parm.key);
        }
        if (target)
            MergeAttributes(target, parm.others, &note_);
    }

    // A secret set counts as changed whatever it was, so that what is
    // reported tells nothing about the stored one. False for a probe.
    bool NoteSecretSet(const Setting& parm) {
        if (!note_.Make())
            return false;
        std::string path;
        for (size_t i = 1; i < levels_.size(); ++i)
            path += levels_[i].group->key + "/";
        out_->secretsSet.push_back(path + parm.key);
        return true;
    }

    void RemoveGroup(const std::string& key) {
        if (levels_.size() > 1) {
            if (levels_.back().list)
                Writable().Children().Remove(Setting::Kind::Characteristic, &key, &note_);
            return;
        }
        // At the top level: every entry of the collection goes, the collection stays.
        Setting* collection = Writable().Children().Find(Setting::Kind::Characteristic, key);
        if (collection)
            StoredChildren(&collection->children, 0, MayGrow())
                .Remove(Setting::Kind::Characteristic, nullptr, &note_);
    }

    void Query(xmlNodePtr query, const ElementRule& rule, const std::string& key) {
        const bool group = rule.action == Action::QueryGroup;
        const Setting* found = nullptr;
        if (levels_.size() == 1) {
            found = FindQueried(settings_->items, key);
            if (!found)
                return Unknown(query, key);
        } else if (!FindQueried(settings_->items, levels_[1].key)) {
            return Unknown(query, levels_[1].key);
        } else if (levels_.back().list) {
            found = levels_.back().Children().Find(
                group ? Setting::Kind::Characteristic : Setting::Kind::Parm, key);
        }
        if (!found)
            hr_ = answers_->AddAbsent(query, rule, key);
        else if (group) {
            bool recursive = true;
            hr_ = Recursive(query, &recursive);
            if (SUCCEEDED(hr_))
                hr_ = answers_->AddGroup(query, *found, recursive);
        } else
            hr_ = answers_->AddParm(query, *found);
    }

    static HRESULT Recursive(xmlNodePtr query, bool* recursive) {
        std::string text;
        bool present = false;
        HRESULT hr = ReadAttribute(query, "recursive", &text, &present);
        *recursive = !present || text == "true";
        return hr;
    }

    void Unknown(xmlNodePtr query, const std::string& type) {
        out_->failures.push_back({query, "the device has no characteristic of type " + Quoted(type),
                                  CFGMGR_E_ENTRY_NOT_FOUND});
    }

    const CheckedSubmission& submission_;
    SettingsList* settings_;
    AnswerDocument* answers_;
    Applied* out_;
    std::vector<Level> levels_;
    ChangeNote note_;
    HRESULT hr_ = S_OK;
};

} // namespace

HRESULT ApplySubmission(const CheckedSubmission& submission, SettingsList* settings,
                        AnswerDocument* answers, Applied* out) {
    return Applier(submission, settings, false, answers, out).Run();
}

HRESULT ProbeSubmission(const CheckedSubmission& submission, const SettingsList& settings,
                        AnswerDocument* answers, Applied* out) {
    // A probe writes nothing: the settings stay the caller's, unchanged.
    return Applier(submission, const_cast<SettingsList*>(&settings), true, answers, out).Run();
}

} // namespace cfgmgr
} // namespace devplatform
