#include "change_set.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace devplatform {
namespace cfgmgr {

namespace {

bool SameSlot(const Setting& a, const Setting& b) {
    return a.kind == b.kind && SameName(a.key, b.key);
}

// Edits keep most lists' slots where they were; those pair position by position.
bool SameSlots(const std::vector<Setting>& a, const std::vector<Setting>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameSlot(a[i], b[i]))
            return false;
    return true;
}

const size_t kNone = static_cast<size_t>(-1);

// For each element of `after`, the index of its counterpart in `before` (the
// nth of its slot paired with the nth), or kNone. Linear in both lists.
class Pairing {
public:
    Pairing(const std::vector<Setting>& before, const std::vector<Setting>& after)
        : nextOfSlot_(before.size(), kNone), matched_(before.size(), false),
          counterparts_(after.size(), kNone) {
        // Keys borrowed from `before`, which the diff never edits.
        std::unordered_map<SlotView, Chain, SlotHash> chains;
        chains.reserve(before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            auto inserted = chains.insert({{before[i].kind, before[i].key}, {i, i}});
            if (!inserted.second) {
                nextOfSlot_[inserted.first->second.last] = i;
                inserted.first->second.last = i;
            }
        }
        for (size_t i = 0; i < after.size(); ++i) {
            auto found = chains.find({after[i].kind, after[i].key});
            if (found == chains.end() || found->second.next == kNone)
                continue;
            size_t old = found->second.next;
            found->second.next = nextOfSlot_[old];
            counterparts_[i] = old;
            matched_[old] = true;
        }
    }

    size_t CounterpartOf(size_t afterIndex) const { return counterparts_[afterIndex]; }
    bool Matched(size_t beforeIndex) const { return matched_[beforeIndex]; }

private:
    // The slot's occurrences in `before` not yet paired, linked by nextOfSlot_.
    struct Chain {
        size_t next;
        size_t last;
    };
    std::vector<size_t> nextOfSlot_;
    std::vector<bool> matched_;
    std::vector<size_t> counterparts_;
};

std::string Shown(const Setting& parm) {
    return IsSecretParm(parm.key) ? kMaskedSecret : parm.value.str();
}

// Walks both trees with explicit stacks, since their depth is what other
// people's text makes it. The path of the list being compared is kept in
// one string; a setting's own path is made only when a change names it.
class Differ {
public:
    Differ(std::vector<Change>* out, const std::vector<std::string>& secretsSet)
        : out_(out), secretsSet_(secretsSet), secrets_(secretsSet.begin(), secretsSet.end()) {}

    void Trees(const std::vector<Setting>& before, const std::vector<Setting>& after) {
        open_.reserve(kTypicalDepth);
        Enter(nullptr, before, after);
        while (!open_.empty()) {
            ListPair& top = open_.back();
            if (top.next < top.after->size()) {
                const size_t i = top.next++;
                const size_t old = top.pairing ? top.pairing->CounterpartOf(i) : i;
                if (old != kNone)
                    Pair((*top.before)[old], (*top.after)[i]);
                else
                    Whole(Change::Kind::Added, path_, (*top.after)[i]);
                continue;
            }
            if (top.pairing)
                for (size_t i = 0; i < top.before->size(); ++i)
                    if (!top.pairing->Matched(i))
                        Whole(Change::Kind::Removed, path_, (*top.before)[i]);
            open_.pop_back();
            path_.resize(open_.empty() ? 0 : open_.back().pathLength);
        }
    }

    // Each secret set, once, after the other changes: changed, so that the
    // change set tells nothing about the stored value, or added inside a
    // characteristic the changes add, where nothing was stored to tell of.
    void Secrets() {
        for (const std::string& path : secretsSet_) {
            if (!secrets_.erase(path))
                continue;
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos && addedGroups_.count(path.substr(0, slash)))
                out_->push_back({Change::Kind::Added, path, std::string(), kMaskedSecret});
            else
                out_->push_back({Change::Kind::Changed, path, kMaskedSecret, kMaskedSecret});
        }
    }

private:
    // Entries, their groups and the collection: most change sets go no deeper.
    static const size_t kTypicalDepth = 4;

    // Two lists being compared: changes come in the order of `after`, then
    // the removals. Lists whose slots line up pair position by position.
    struct ListPair {
        size_t pathLength;
        const std::vector<Setting>* before;
        const std::vector<Setting>* after;
        std::unique_ptr<Pairing> pairing;
        size_t next;
    };

    static std::string PathOf(const std::string& prefix, const Setting& s) {
        std::string path;
        path.reserve(prefix.size() + 1 + s.key.size());
        path = prefix;
        AppendToPath(&path, s.key);
        return path;
    }

    // Opens the lists below group (the top level when null): its path
    // becomes the current one.
    void Enter(const Setting* group, const std::vector<Setting>& before,
               const std::vector<Setting>& after) {
        std::unique_ptr<Pairing> pairing;
        if (!SameSlots(before, after))
            pairing.reset(new Pairing(before, after));
        if (group)
            AppendToPath(&path_, group->key);
        open_.push_back({path_.size(), &before, &after, std::move(pairing), 0});
    }

    void Pair(const Setting& before, const Setting& after) {
        if (!HoldsSetting(after))
            return;
        // Most parms are unchanged: their path is made only when needed.
        if (!before.attributes.empty() || !after.attributes.empty())
            Attributes(PathOf(path_, after), before.attributes, after.attributes);
        if (after.kind == Setting::Kind::Characteristic) {
            Enter(&after, before.children.list(), after.children.list());
            return;
        }
        if (before.value != after.value || before.hasValue != after.hasValue) {
            std::string path = PathOf(path_, after);
            if (!IsSecretSet(after, path))
                out_->push_back(
                    {Change::Kind::Changed, std::move(path), Shown(before), Shown(after)});
        }
    }

    // Metadata shows as "path@name"; an absent attribute as an empty value.
    void Attributes(const std::string& path, const AttributeList& before,
                    const AttributeList& after) {
        for (const Attribute& now : after) {
            const Attribute* was = FindAttribute(before, now.name);
            if (!was || was->value != now.value)
                out_->push_back({Change::Kind::Changed, path + "@" + now.name,
                                 was ? was->value : std::string(), now.value});
        }
        for (const Attribute& was : before)
            if (!FindAttribute(after, was.name))
                out_->push_back(
                    {Change::Kind::Changed, path + "@" + was.name, was.value, std::string()});
    }

    // An entry or parm that appeared or went, with everything below it, in
    // document order; each level's path is made once.
    void Whole(Change::Kind kind, const std::string& prefix, const Setting& s) {
        struct Level {
            const Setting* setting;
            std::string path;
            size_t next;
        };
        std::vector<Level> levels;
        const Setting* node = &s;
        const std::string* parentPath = &prefix;
        for (;;) {
            if (node && HoldsSetting(*node)) {
                levels.push_back({node, PathOf(*parentPath, *node), 0});
                Report(kind, levels.back().path, *node);
            }
            if (levels.empty())
                return;
            Level& top = levels.back();
            if (top.next == top.setting->children.size()) {
                levels.pop_back();
                node = nullptr;
                continue;
            }
            node = &top.setting->children[top.next++];
            parentPath = &top.path;
        }
    }

    void Report(Change::Kind kind, const std::string& path, const Setting& s) {
        const bool parm = s.kind == Setting::Kind::Parm;
        if (kind == Change::Kind::Added && !secrets_.empty()) {
            if (!parm)
                addedGroups_.insert(path);
            else if (IsSecretSet(s, path))
                return;
        }
        const std::string value = parm ? Shown(s) : std::string();
        const bool added = kind == Change::Kind::Added;
        out_->push_back({kind, path, added ? std::string() : value, added ? value : std::string()});
    }

    // A secret parm the submission set is reported apart, whatever its
    // value was (a group of the same path is not it).
    bool IsSecretSet(const Setting& s, const std::string& path) const {
        return s.kind == Setting::Kind::Parm && !secrets_.empty() && IsSecretParm(s.key) &&
               secrets_.count(path);
    }

    std::vector<Change>* out_;
    const std::vector<std::string>& secretsSet_;
    std::unordered_set<std::string> secrets_;
    // Characteristics the changes add, for the secrets set inside them.
    std::unordered_set<std::string> addedGroups_;
    std::vector<ListPair> open_;
    std::string path_;
};

} // namespace

std::vector<Change> DiffSettings(const SettingsList& before, const SettingsList& after,
                                 const std::vector<std::string>& secretsSet) {
    std::vector<Change> changes;
    Differ differ(&changes, secretsSet);
    differ.Trees(before.items, after.items);
    differ.Secrets();
    return changes;
}

} // namespace cfgmgr
} // namespace devplatform
