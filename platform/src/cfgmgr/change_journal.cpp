#include "change_journal.h"

#include "change_set.h"

#include <algorithm>
#include <cassert>
#include <type_traits>

namespace devplatform {
namespace cfgmgr {

// Undo moves settings back into place: nothing there may throw.
static_assert(std::is_nothrow_move_assignable<Setting>::value, "Undo must not throw");
static_assert(std::is_nothrow_default_constructible<Setting>::value, "Undo must not throw");

namespace {

// A top-level setting's own part: its children are journalled apart.
Setting ShellOf(const Setting& setting) {
    // The copy's children stay empty; PlanBefore and PlanAfter count on that when they reserve
    // room in a view for the loans alone.
    Setting shell;
    shell.kind = setting.kind;
    shell.key = setting.key;
    shell.value = setting.value;
    shell.hasValue = setting.hasValue;
    shell.attributes = setting.attributes;
    return shell;
}

} // namespace

// Each removed position at or below the running one pushes it up by one. With original 5 and
// positions 1 and 3 removed, current 1 becomes 2, and current 2 becomes 3, then 4. The early stop
// relies on removed being ascending.
bool ChangeJournal::ListJournal::OriginalOf(size_t current, size_t* position) const {
    if (current >= survivors())
        return false;
    size_t p = current;
    for (const auto& r : removed) {
        if (r.first > p)
            break;
        ++p;
    }
    *position = p;
    return true;
}

// The list had `original` settings once, so its capacity holds them all
// again: putting the removed ones back allocates nothing.
void ChangeJournal::ListJournal::Undo(std::vector<Setting>* list) noexcept {
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(survivors()), list->end());
    if (!removed.empty()) {
        assert(list->capacity() >= original);
        size_t s = list->size();
        list->resize(original);
        size_t w = original;
        size_t r = removed.size();
        // Fills from the back so that a survivor moves up before its old place is overwritten.
        // With A and C left of A, B, C, D, place 3 takes D, place 2 takes C from place 1, and
        // place 1 takes B. Survivors below the first removed position are already in place.
        while (r > 0) {
            --w;
            if (removed[r - 1].first == w)
                (*list)[w] = std::move(removed[--r].second);
            else
                (*list)[w] = std::move((*list)[--s]);
        }
        removed.clear();
    }
}

void ChangeJournal::ListJournal::PlanBefore(std::vector<Setting>* view, Loans* loans) {
    const size_t first = loans->size();
    auto s = saved.begin();
    auto r = removed.begin();
    while (s != saved.end() || r != removed.end()) {
        // A setting changed and then removed is in both lists; the saved copy wins, since the
        // removed one already carries the change.
        if (r == removed.end() || (s != saved.end() && s->first <= r->first)) {
            if (r != removed.end() && r->first == s->first)
                ++r;
            loans->push_back({&s->second, view, 0});
            ++s;
        } else {
            loans->push_back({&r->second, view, 0});
            ++r;
        }
    }
    view->reserve(loans->size() - first);
}

void ChangeJournal::ListJournal::PlanAfter(std::vector<Setting>* list, std::vector<Setting>* view,
                                           Loans* loans) {
    const size_t first = loans->size();
    auto r = removed.begin();
    size_t removedBefore = 0;
    for (const auto& s : saved) {
        while (r != removed.end() && r->first < s.first) {
            ++r;
            ++removedBefore;
        }
        // A survivor sits lower by the number of removals before it: original position 3 with
        // position 1 removed is at index 2. One removed after its change has no present state to
        // lend.
        if (r == removed.end() || r->first != s.first)
            loans->push_back({&(*list)[s.first - removedBefore], view, 0});
    }
    for (size_t i = survivors(); i < list->size(); ++i)
        loans->push_back({&(*list)[i], view, 0});
    view->reserve(loans->size() - first);
}

// collection must point into the current storage of settings_->items, as its position comes from
// pointer subtraction. The first call fixes the original child count, so it has to come before the
// list grows or shrinks.
ChangeJournal::ListJournal* ChangeJournal::EntriesOf(Setting* collection) {
    size_t position = 0;
    if (!top_.OriginalOf(static_cast<size_t>(collection - settings_->items.data()), &position))
        return nullptr;
    auto it = collections_.find(position);
    if (it == collections_.end()) {
        it = collections_.emplace(position, ListJournal()).first;
        it->second.original = collection->children.size();
    }
    return &it->second;
}

void ChangeJournal::BeforeListChange(Setting* collection) {
    // The top level only grows: its original size is all Undo needs.
    if (collection)
        EntriesOf(collection);
}

void ChangeJournal::BeforeAttributesChange(Setting* collection) {
    size_t position = 0;
    // Only the first call copies; a later one would record attributes already changed.
    if (top_.OriginalOf(static_cast<size_t>(collection - settings_->items.data()), &position) &&
        !top_.saved.count(position))
        top_.saved.emplace(position, ShellOf(*collection));
}

void ChangeJournal::BeforeEntryChange(Setting* collection, Setting* entry) {
    ListJournal* entries = EntriesOf(collection);
    size_t position = 0;
    if (entries &&
        entries->OriginalOf(static_cast<size_t>(entry - collection->children.data()), &position) &&
        !entries->saved.count(position))
        entries->saved.emplace(position, *entry);
}

void ChangeJournal::RemoveEntries(Setting* collection,
                                  const std::function<bool(const Setting&)>& matches) {
    std::vector<Setting>& list = collection->children.edit();
    ListJournal* journal = EntriesOf(collection);
    const size_t survivors = journal ? journal->survivors() : 0;
    // Every allocation first: current and original position of each
    // original setting to remove.
    std::vector<std::pair<size_t, size_t>> hits;
    if (journal) {
        size_t position = 0;
        size_t r = 0;
        for (size_t i = 0; i < survivors; ++i, ++position) {
            while (r < journal->removed.size() && journal->removed[r].first == position) {
                ++r;
                ++position;
            }
            if (matches(list[i]))
                hits.push_back({i, position});
        }
        journal->removed.reserve(journal->removed.size() + hits.size());
    }
    if (!hits.empty()) {
        // Merged from the back into the positions they had.
        std::vector<std::pair<size_t, Setting>>& removed = journal->removed;
        size_t a = removed.size();
        size_t b = hits.size();
        removed.resize(a + b);
        size_t w = a + b;
        while (b > 0) {
            --w;
            if (a > 0 && removed[a - 1].first > hits[b - 1].second) {
                removed[w] = std::move(removed[--a]);
            } else {
                --b;
                removed[w].first = hits[b].second;
                removed[w].second = std::move(list[hits[b].first]);
            }
        }
    }
    size_t write = 0;
    size_t h = 0;
    for (size_t read = 0; read < list.size(); ++read) {
        if (h < hits.size() && hits[h].first == read) {
            ++h;
            continue;
        }
        // Appended ones need no keeping: Undo drops them.
        if (read >= survivors && matches(list[read]))
            continue;
        if (write != read)
            list[write] = std::move(list[read]);
        ++write;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(write), list.end());
}

namespace {

// Settings moved into the views while this lives, and back when it goes:
// nothing is copied, and every view already has room for what it is lent.
class Lending {
public:
    explicit Lending(std::vector<ChangeJournal::Loan>* loans) noexcept : loans_(loans) {
        for (ChangeJournal::Loan& loan : *loans_) {
            loan.index = loan.view->size();
            assert(loan.view->size() < loan.view->capacity());
            loan.view->push_back(std::move(*loan.owner));
        }
    }
    // Also runs when the comparison throws, so the settings and the journal's saved copies get
    // their contents back and Undo still works.
    ~Lending() {
        for (ChangeJournal::Loan& loan : *loans_)
            *loan.owner = std::move((*loan.view)[loan.index]);
    }
    Lending(const Lending&) = delete;
    Lending& operator=(const Lending&) = delete;

private:
    std::vector<ChangeJournal::Loan>* loans_;
};

} // namespace

std::vector<Change> ChangeJournal::Changes(const std::vector<std::string>& secretsSet) {
    std::vector<Setting>& items = settings_->items;
    // The top level only grows: its original settings keep their positions.
    assert(top_.removed.empty());
    std::vector<size_t> touched;
    for (const auto& shell : top_.saved)
        touched.push_back(shell.first);
    for (const auto& entries : collections_)
        if (!top_.saved.count(entries.first))
            touched.push_back(entries.first);
    std::sort(touched.begin(), touched.end());
    // Room first: the views' lists hold pointers into them below.
    SettingsList before;
    SettingsList after;
    before.items.reserve(touched.size());
    after.items.reserve(touched.size() + items.size() - top_.survivors());
    Loans loans;
    for (size_t position : touched) {
        auto shell = top_.saved.find(position);
        before.items.push_back(shell != top_.saved.end() ? shell->second
                                                         : ShellOf(items[position]));
        after.items.push_back(ShellOf(items[position]));
        auto entries = collections_.find(position);
        if (entries != collections_.end()) {
            entries->second.PlanBefore(&before.items.back().children.edit(), &loans);
            entries->second.PlanAfter(&items[position].children.edit(),
                                      &after.items.back().children.edit(), &loans);
        }
    }
    for (size_t i = top_.survivors(); i < items.size(); ++i)
        loans.push_back({&items[i], &after.items, 0});
    Lending lent(&loans);
    return DiffSettings(before, after, secretsSet);
}

void ChangeJournal::DropMovedIndexes() noexcept {
    if (!indexes_)
        return;
    indexes_->DropFrom(top_.original);
    // Size alone would miss one removal balanced by one append, which leaves the count equal
    // though positions have shifted.
    for (const auto& entries : collections_)
        if (!entries.second.removed.empty() ||
            settings_->items[entries.first].children.size() != entries.second.original)
            indexes_->Drop(entries.first);
}

void ChangeJournal::Keep() {
    DropMovedIndexes();
    Forget();
}

void ChangeJournal::Forget() noexcept {
    top_ = ListJournal();
    top_.original = settings_->items.size();
    collections_.clear();
}

void ChangeJournal::Undo() noexcept {
    DropMovedIndexes();
    std::vector<Setting>& items = settings_->items;
    for (auto& entries : collections_) {
        // A list never made was never changed.
        std::vector<Setting>* list = items[entries.first].children.existing();
        if (!list)
            continue;
        entries.second.Undo(list);
        for (auto& saved : entries.second.saved)
            (*list)[saved.first] = std::move(saved.second);
    }
    top_.Undo(&items);
    for (auto& shell : top_.saved)
        items[shell.first].attributes = std::move(shell.second.attributes);
    Forget();
}

} // namespace cfgmgr
} // namespace devplatform
