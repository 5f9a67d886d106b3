#include "change_set.h"

#include <algorithm>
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
    return IsSecretParm(parm.key) ? kMaskedSecret : parm.value;
}

class Differ {
public:
    explicit Differ(std::vector<Change>* out) : out_(out) {}

    void Lists(const std::string& prefix, const std::vector<Setting>& before,
               const std::vector<Setting>& after) {
        if (SameSlots(before, after)) {
            for (size_t i = 0; i < after.size(); ++i)
                Pair(prefix, before[i], after[i]);
            return;
        }
        const Pairing pairing(before, after);
        for (size_t i = 0; i < after.size(); ++i) {
            const size_t old = pairing.CounterpartOf(i);
            if (old != kNone)
                Pair(prefix, before[old], after[i]);
            else
                Whole(Change::Kind::Added, prefix, after[i]);
        }
        for (size_t i = 0; i < before.size(); ++i)
            if (!pairing.Matched(i))
                Whole(Change::Kind::Removed, prefix, before[i]);
    }

private:
    static std::string PathOf(const std::string& prefix, const Setting& s) {
        return prefix.empty() ? s.key : prefix + "/" + s.key;
    }

    void Pair(const std::string& prefix, const Setting& before, const Setting& after) {
        if (!HoldsSetting(after))
            return;
        // Most parms are unchanged: their path is made only when needed.
        if (!before.attributes.empty() || !after.attributes.empty())
            Attributes(PathOf(prefix, after), before.attributes, after.attributes);
        if (after.kind == Setting::Kind::Characteristic) {
            Lists(PathOf(prefix, after), before.children, after.children);
            return;
        }
        if (before.value != after.value || before.hasValue != after.hasValue)
            out_->push_back(
                {Change::Kind::Changed, PathOf(prefix, after), Shown(before), Shown(after)});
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

    // An entry or parm that appeared or went, with everything below it.
    void Whole(Change::Kind kind, const std::string& prefix, const Setting& s) {
        if (!HoldsSetting(s))
            return;
        const bool parm = s.kind == Setting::Kind::Parm;
        const std::string value = parm ? Shown(s) : std::string();
        const bool added = kind == Change::Kind::Added;
        out_->push_back({kind, PathOf(prefix, s), added ? std::string() : value,
                         added ? value : std::string()});
        for (const Setting& child : s.children)
            Whole(kind, PathOf(prefix, s), child);
    }

    std::vector<Change>* out_;
};

} // namespace

std::vector<Change> DiffSettings(const SettingsList& before, const SettingsList& after) {
    std::vector<Change> changes;
    Differ(&changes).Lists(std::string(), before.items, after.items);
    return changes;
}

void ReportSecretsSet(const std::vector<std::string>& paths, std::vector<Change>* changes) {
    if (paths.empty())
        return;
    const std::unordered_set<std::string> set(paths.begin(), paths.end());
    changes->erase(std::remove_if(changes->begin(), changes->end(),
                                  [&](const Change& c) {
                                      return c.kind != Change::Kind::Removed && set.count(c.path);
                                  }),
                   changes->end());
    std::unordered_set<std::string> reported;
    for (const std::string& path : paths)
        if (reported.insert(path).second)
            changes->push_back({Change::Kind::Changed, path, kMaskedSecret, kMaskedSecret});
}

} // namespace cfgmgr
} // namespace devplatform
