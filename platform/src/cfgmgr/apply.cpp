#include "apply.h"

#include "change_journal.h"
#include "slot_index.h"
#include "vocabulary.h"
#include "xml_reading.h"

#include <devplatform/errors.h>

#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>

namespace devplatform {
namespace cfgmgr {

namespace {

// Where the walk is about to change the settings: the list of one level, at
// depth 0 (the top level), 1 (a collection's entries) or below (inside an
// entry). The change is journalled before it is made.
struct ChangePlace {
    ChangeJournal* journal;
    bool* changed;
    size_t depth;
    Setting* collection; // depth 1 and below
    Setting* entry;      // below depth 1

    // An append to the list, or a removal from it.
    void BeforeListChange() const {
        *changed = true;
        if (depth == 1)
            journal->BeforeListChange(collection);
        else if (depth > 1)
            journal->BeforeEntryChange(collection, entry);
    }

    // A change of one of the list's settings (of a top-level one, only
    // its attributes change).
    void BeforeChangeOf(Setting* child) const {
        *changed = true;
        if (depth == 0)
            journal->BeforeAttributesChange(child);
        else
            journal->BeforeEntryChange(collection, depth == 1 ? child : entry);
    }
};

// Below these sizes a scan is cheaper than building an index.
const size_t kIndexedStoredChildren = 16;
const size_t kIndexedSubmittedChildren = 4;

// A stored list: the top level, or a group's children, which are made only
// once something is added: a query or a change elsewhere leaves a group
// without children as it was.
class StoredList {
public:
    StoredList() = default;
    explicit StoredList(std::vector<Setting>* top) : top_(top) {}
    explicit StoredList(ChildList* children) : children_(children) {}
    explicit operator bool() const { return top_ || children_; }
    // The list, or null while the group has none.
    std::vector<Setting>* existing() const { return top_ ? top_ : children_->existing(); }
    std::vector<Setting>& made() const { return top_ ? *top_ : children_->edit(); }
    size_t size() const {
        const std::vector<Setting>* list = existing();
        return list ? list->size() : 0;
    }

private:
    std::vector<Setting>* top_ = nullptr;
    ChildList* children_ = nullptr;
};

// The stored children one submitted characteristic is merged into. A whole
// document submitted back names every stored entry, mostly in their stored
// order: the setting after the last one found is tried first, and a long
// list is indexed by slot for the rest, so the merge stays linear. A
// collection's entries use the index kept with the settings, whatever the
// submission names.
class StoredChildren {
public:
    StoredChildren(StoredList list, size_t submittedChildren, SlotIndex* kept)
        : list_(list), index_(kept) {
        const bool indexed =
            list.size() >= kIndexedStoredChildren &&
            (submittedChildren >= kIndexedSubmittedChildren || (kept && kept->built()));
        if (!indexed)
            index_ = nullptr;
        else if (!index_)
            index_ = (own_ = std::make_unique<SlotIndex>()).get();
    }

    Setting* Find(Setting::Kind kind, std::string_view key) {
        // A document sent back names the settings in their stored order:
        // the one after the last found is tried first. A list holds one
        // setting of each slot, so it is the one a scan or the index finds.
        std::vector<Setting>* list = list_.existing();
        if (!list)
            return nullptr;
        if (hint_ < list->size() && (*list)[hint_].kind == kind &&
            SameName((*list)[hint_].key, key))
            return &(*list)[hint_++];
        Setting* found = nullptr;
        if (index_) {
            if (!index_->built())
                index_->Build(*list);
            found = index_->Find(*list, kind, key);
        } else {
            found = FindChild(*list, kind, key);
        }
        if (found)
            hint_ = static_cast<size_t>(found - list->data()) + 1;
        return found;
    }

    Setting* FindOrAppend(Setting::Kind kind, std::string_view key, const ChangePlace& place) {
        if (Setting* found = Find(kind, key))
            return found;
        place.BeforeListChange();
        Setting fresh;
        fresh.kind = kind;
        fresh.key = key;
        std::vector<Setting>& list = list_.made();
        list.push_back(std::move(fresh));
        if (index_)
            index_->Appended(list);
        return &list.back();
    }

    // Every child of the kind whose key matches; every one of the kind
    // when key is null.
    void Remove(Setting::Kind kind, const std::string_view* key, const ChangePlace& place) {
        auto matches = [&](const Setting& s) {
            return s.kind == kind && (!key || SameName(s.key, *key));
        };
        std::vector<Setting>* list = list_.existing();
        if (!list || std::none_of(list->begin(), list->end(), matches))
            return;
        place.BeforeListChange();
        // Positions after the first removed one shift.
        if (index_)
            index_->Clear();
        hint_ = 0;
        if (place.depth == 1)
            place.journal->RemoveEntries(place.collection, matches);
        else
            list->erase(std::remove_if(list->begin(), list->end(), matches), list->end());
    }

private:
    StoredList list_;
    SlotIndex* index_;
    std::unique_ptr<SlotIndex> own_;
    size_t hint_ = 0;
};

// A group's stored children are looked up one after another as its
// submitted children are merged. Asking for all their cache lines when the
// group is entered hides most of the misses of a store larger than the
// cache: a collection's entries are then at hand when the walk reaches each.
// Only for a group submitted with several children: for one change in a
// large collection it would ask for lines the merge never reads.
const size_t kPrefetchingSubmittedChildren = 4;

void PrefetchChildren(const std::vector<Setting>& children) {
    const char* first = reinterpret_cast<const char*>(children.data());
    const char* end = reinterpret_cast<const char*>(children.data() + children.size());
    for (const char* line = first; line < end; line += 64)
        __builtin_prefetch(line);
}

// Counts up to limit, enough to tell whether to index.
size_t ElementChildren(xmlNodePtr element, size_t limit) {
    size_t count = 0;
    for (xmlNodePtr child = element->children; child && count < limit; child = child->next)
        count += child->type == XML_ELEMENT_NODE;
    return count;
}

// Sets each submitted attribute on the stored setting; the others stay.
void MergeAttributes(Setting* stored, const std::vector<Attribute>& submitted,
                     const ChangePlace& place) {
    for (const Attribute& attribute : submitted) {
        auto it = std::find_if(stored->attributes.begin(), stored->attributes.end(),
                               [&](const Attribute& a) { return a.name == attribute.name; });
        const bool differs = it == stored->attributes.end() || it->value != attribute.value;
        if (!differs)
            continue;
        place.BeforeChangeOf(stored);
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
    StoredList list;
    xmlNodePtr element = nullptr; // the submitted group
    std::optional<StoredChildren> children;
};

class Applier {
public:
    Applier(const CheckedSubmission& submission, SettingsList* settings, SlotIndexes* indexes,
            ChangeJournal* journal, AnswerDocument* answers, Applied* out)
        : submission_(submission), settings_(settings), indexes_(indexes), journal_(journal),
          answers_(answers), out_(out) {}

    HRESULT Run() {
        levels_.emplace_back();
        levels_.back().list = StoredList(&settings_->items);
        levels_.back().element = submission_.root;
        WalkBelow(
            submission_.root, [this](xmlNodePtr node) { return Enter(node); },
            [this](xmlNodePtr) { levels_.pop_back(); });
        out_->changed = changed_;
        ReportSecretsStillSet();
        if (FAILED(hr_))
            return hr_;
        return out_->failures.empty() ? S_OK : out_->failures.front().hr;
    }

private:
    // Whether to walk into the node: only groups are walked into, so each
    // leave closes one.
    bool Enter(xmlNodePtr node) {
        // The checker let through only vocabulary elements, blanks and comments.
        if (FAILED(hr_) || node->type != XML_ELEMENT_NODE)
            return false;
        const ElementRule& rule = *names_.Of(node->name).rule;
        // One for the whole walk: its strings keep their room from element to element.
        ElementAttributes& attributes = attributes_;
        attributes.hasKey = attributes.hasValue = false;
        attributes.key = attributes.value = std::string_view();
        attributes.others.clear();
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
            removes_ = true;
            RemoveGroup(attributes.key);
            break;
        case Action::RemoveParm:
            removes_ = true;
            if (levels_.back().list)
                WritableChildren().Remove(Setting::Kind::Parm, &attributes.key, Top());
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

    // The stored children of levels_[level], whose list must be stored.
    StoredChildren& ChildrenOf(size_t level) {
        Level& open = levels_[level];
        if (!open.children) {
            SlotIndex* kept = level == 1 ? KeptIndexOf(open.group) : nullptr;
            open.children.emplace(
                open.list,
                ElementChildren(open.element, open.list.size() < kIndexedStoredChildren
                                                  ? 0
                                                  : kIndexedSubmittedChildren),
                kept);
        }
        return *open.children;
    }
    // The index kept with the settings for a top-level collection's entries.
    SlotIndex* KeptIndexOf(const Setting* collection) {
        return indexes_ ? &indexes_->Of(static_cast<size_t>(collection - settings_->items.data()))
                        : nullptr;
    }
    StoredChildren& InnermostChildren() { return ChildrenOf(levels_.size() - 1); }
    StoredChildren& WritableChildren() {
        Writable();
        return InnermostChildren();
    }

    // Where a change of the list of levels_[level] falls.
    ChangePlace PlaceOf(size_t level) {
        return {journal_, &changed_, level, level >= 1 ? levels_[1].group : nullptr,
                level >= 2 ? levels_[2].group : nullptr};
    }
    ChangePlace Top() { return PlaceOf(levels_.size() - 1); }

    void EnterGroup(xmlNodePtr node, const ElementAttributes& attributes) {
        Level level;
        level.key = attributes.key;
        level.element = node;
        const bool creates = ElementChildren(node, 1) == 0 || !attributes.others.empty();
        if (levels_.back().list)
            level.group = InnermostChildren().Find(Setting::Kind::Characteristic, level.key);
        if (level.group) {
            level.list = StoredList(&level.group->children);
            if (ElementChildren(node, kPrefetchingSubmittedChildren) ==
                kPrefetchingSubmittedChildren)
                PrefetchChildren(level.group->children.list());
        }
        levels_.push_back(std::move(level));
        if (creates) {
            StoreLevels();
            MergeAttributes(Writable().group, attributes.others, PlaceOf(levels_.size() - 2));
        }
    }

    // Stores the innermost group if it was not, with every group above it.
    void StoreLevels() {
        size_t first = levels_.size() - 1;
        while (!levels_[first].list)
            --first;
        for (size_t i = first + 1; i < levels_.size(); ++i) {
            Setting* group = ChildrenOf(i - 1).FindOrAppend(Setting::Kind::Characteristic,
                                                            levels_[i].key, PlaceOf(i - 1));
            levels_[i].group = group;
            levels_[i].list = StoredList(&group->children);
        }
    }

    void SetParm(const ElementAttributes& parm) {
        // A masked secret is the stored one echoed back: it sets no value,
        // but the groups holding it are kept (a copied entry keeps its
        // groups, though not the secret).
        const bool masked = parm.hasValue && IsSecretParm(parm.key) && parm.value == kMaskedSecret;
        const bool setsValue = parm.hasValue && !masked;
        if (masked)
            StoreLevels();
        Setting* target = nullptr;
        if (setsValue) {
            StoreLevels();
            target = WritableChildren().FindOrAppend(Setting::Kind::Parm, parm.key, Top());
            if (!target->hasValue || !SameText(target->value, parm.value)) {
                Top().BeforeChangeOf(target);
                target->value = parm.value;
                target->hasValue = true;
            }
            if (IsSecretParm(parm.key))
                NoteSecretSet(*target);
        } else if (!parm.others.empty() && levels_.back().list) {
            // Without a value only a stored parm's metadata can change.
            target = WritableChildren().Find(Setting::Kind::Parm, parm.key);
        }
        if (target)
            MergeAttributes(target, parm.others, Top());
    }

    // A secret set counts as changed whatever it was, so that what is
    // reported tells nothing about the stored one.
    void NoteSecretSet(const Setting& parm) {
        changed_ = true;
        std::vector<std::string> keys;
        for (size_t i = 1; i < levels_.size(); ++i)
            keys.push_back(levels_[i].group->key.str());
        keys.push_back(parm.key.str());
        secretsSet_.push_back(std::move(keys));
    }

    // A secret that a later element of the submission removed, with its
    // parm or a group above it, is set no more.
    void ReportSecretsStillSet() {
        for (const std::vector<std::string>& keys : secretsSet_) {
            if (removes_ && !StillStored(keys))
                continue;
            std::string path;
            for (const std::string& key : keys)
                AppendToPath(&path, key);
            out_->secretsSet.push_back(std::move(path));
        }
    }

    bool StillStored(const std::vector<std::string>& keys) const {
        const std::vector<Setting>* list = &settings_->items;
        for (size_t i = 0; i < keys.size(); ++i) {
            const bool parm = i + 1 == keys.size();
            const Setting* found = FindChild(
                *list, parm ? Setting::Kind::Parm : Setting::Kind::Characteristic, keys[i]);
            if (!found)
                return false;
            list = &found->children.list();
        }
        return true;
    }

    void RemoveGroup(std::string_view key) {
        if (levels_.size() > 1) {
            if (levels_.back().list)
                WritableChildren().Remove(Setting::Kind::Characteristic, &key, Top());
            return;
        }
        // At the top level: every entry of the collection goes, the collection stays.
        Setting* collection = WritableChildren().Find(Setting::Kind::Characteristic, key);
        if (collection)
            StoredChildren(StoredList(&collection->children), 0, KeptIndexOf(collection))
                .Remove(Setting::Kind::Characteristic, nullptr,
                        {journal_, &changed_, 1, collection, nullptr});
    }

    void Query(xmlNodePtr query, const ElementRule& rule, std::string_view key) {
        const bool group = rule.action == Action::QueryGroup;
        const Setting* found = nullptr;
        if (levels_.size() == 1) {
            found = FindQueried(settings_->items, key);
            if (!found)
                return Unknown(query, key);
        } else if (!FindQueried(settings_->items, levels_[1].key)) {
            return Unknown(query, levels_[1].key);
        } else if (levels_.back().list) {
            found = InnermostChildren().Find(
                group ? Setting::Kind::Characteristic : Setting::Kind::Parm, key);
        }
        if (!found)
            hr_ = answers_->AddAbsent(query, rule, std::string(key));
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

    void Unknown(xmlNodePtr query, std::string_view type) {
        out_->failures.push_back({query, "the device has no characteristic of type " + Quoted(type),
                                  CFGMGR_E_ENTRY_NOT_FOUND});
    }

    const CheckedSubmission& submission_;
    SettingsList* settings_;
    SlotIndexes* indexes_;
    ChangeJournal* journal_;
    AnswerDocument* answers_;
    Applied* out_;
    std::vector<Level> levels_;
    ElementAttributes attributes_;
    NameFacts names_;
    // The keys from the collection down to each secret set, in order.
    std::vector<std::vector<std::string>> secretsSet_;
    bool removes_ = false;
    bool changed_ = false;
    HRESULT hr_ = S_OK;
};

} // namespace

HRESULT ApplySubmission(const CheckedSubmission& submission, SettingsList* settings,
                        SlotIndexes* indexes, ChangeJournal* journal, AnswerDocument* answers,
                        Applied* out) {
    return Applier(submission, settings, indexes, journal, answers, out).Run();
}

} // namespace cfgmgr
} // namespace devplatform
