#include "change_set.h"

namespace devplatform {
namespace cfgmgr {

namespace {

bool SameSlot(const Setting& a, const Setting& b) {
    return a.kind == b.kind && a.key == b.key;
}

// The nth element of `list` with the slot of list2[index2], n being the
// occurrence of that slot at index2 in list2; null when there is none.
const Setting* Counterpart(const std::vector<Setting>& list2, size_t index2,
                           const std::vector<Setting>& list) {
    size_t occurrence = 0;
    for (size_t i = 0; i < index2; ++i)
        occurrence += SameSlot(list2[i], list2[index2]) ? 1 : 0;
    for (const Setting& candidate : list)
        if (SameSlot(candidate, list2[index2]) && occurrence-- == 0)
            return &candidate;
    return nullptr;
}

std::string Shown(const Setting& parm) {
    return IsSecretParm(parm.key) ? kMaskedSecret : parm.value;
}

class Differ {
public:
    explicit Differ(std::vector<Change>* out) : out_(out) {}

    void Lists(const std::string& prefix, const std::vector<Setting>& before,
               const std::vector<Setting>& after) {
        for (size_t i = 0; i < after.size(); ++i) {
            const Setting* old = Counterpart(after, i, before);
            if (old)
                Pair(prefix, *old, after[i]);
            else
                Whole(Change::Kind::Added, prefix, after[i]);
        }
        for (size_t i = 0; i < before.size(); ++i)
            if (!Counterpart(before, i, after))
                Whole(Change::Kind::Removed, prefix, before[i]);
    }

private:
    static std::string PathOf(const std::string& prefix, const Setting& s) {
        return prefix.empty() ? s.key : prefix + "/" + s.key;
    }

    void Pair(const std::string& prefix, const Setting& before, const Setting& after) {
        if (after.kind != Setting::Kind::Parm) {
            Lists(PathOf(prefix, after), before.children, after.children);
            return;
        }
        if (before.value != after.value || before.hasValue != after.hasValue)
            out_->push_back(
                {Change::Kind::Changed, PathOf(prefix, after), Shown(before), Shown(after)});
    }

    // An entry or parm that appeared or went, with everything below it.
    void Whole(Change::Kind kind, const std::string& prefix, const Setting& s) {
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
    Differ(&changes).Lists(std::string(), before, after);
    return changes;
}

} // namespace cfgmgr
} // namespace devplatform
