// What a submission changes in the store's own settings, kept so that the
// change can be undone and reported without copying the settings whole.
#ifndef DEVPLATFORM_CFGMGR_CHANGE_JOURNAL_H
#define DEVPLATFORM_CFGMGR_CHANGE_JOURNAL_H

#include "settings_tree.h"
#include "slot_index.h"

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace devplatform {
namespace cfgmgr {

// The top-level list and each collection's list of entries are journalled
// by position; an entry is copied once, before its first change. Settings
// are appended at the end of a list and removed from anywhere in it, never
// moved otherwise, so a list always holds its surviving original settings in
// their order, then what was appended.
class ChangeJournal {
public:
    // indexes, kept with the settings (or null), lose those of lists whose
    // settings moved.
    ChangeJournal(SettingsList* settings, SlotIndexes* indexes)
        : settings_(settings), indexes_(indexes) {
        top_.original = settings->items.size();
    }
    // Undoes every change unless Keep() was called.
    ~ChangeJournal() { Undo(); }
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // Each call comes before the change it names; each may throw
    // std::bad_alloc, and the settings are then as the earlier changes left
    // them. collection is a top-level setting; entry one of its children.
    void BeforeListChange(Setting* collection);
    void BeforeAttributesChange(Setting* collection);
    void BeforeEntryChange(Setting* collection, Setting* entry);
    // Removes the children of collection that match, keeping them for Undo.
    void RemoveEntries(Setting* collection, const std::function<bool(const Setting&)>& matches);

    // What the changes did: the change set of the settings they touched, as
    // they were and as they are, which is that of the whole settings, with
    // the secrets at the given paths reported as set. Those settings are
    // lent to the comparison, not copied. Throws std::bad_alloc.
    std::vector<Change> Changes(const std::vector<std::string>& secretsSet);

    // The changes stay: the journal forgets them.
    void Keep();

    // A setting lent to a view of the touched settings, at view[index].
    struct Loan {
        Setting* owner;
        std::vector<Setting>* view;
        size_t index;
    };

private:
    typedef std::vector<Loan> Loans;

    struct ListJournal {
        size_t original = 0;
        // Original position -> the setting as it was removed, ascending.
        std::vector<std::pair<size_t, Setting>> removed;
        // Original position -> the setting before its first change (for the
        // top level, a collection without its children).
        std::map<size_t, Setting> saved;
        size_t survivors() const { return original - removed.size(); }
        // False for an appended setting.
        bool OriginalOf(size_t current, size_t* position) const;
        void Undo(std::vector<Setting>* list) noexcept;
        // The loans of the list's touched settings, as they were and as
        // they are, in order; the view gets room for them. Throw
        // std::bad_alloc.
        void PlanBefore(std::vector<Setting>* view, Loans* loans);
        void PlanAfter(std::vector<Setting>* list, std::vector<Setting>* view, Loans* loans);
    };

    // The journal of a collection's children; null for a collection the
    // submission appended, which Undo drops whole.
    ListJournal* EntriesOf(Setting* collection);
    void Undo() noexcept;
    void DropMovedIndexes() noexcept;
    void Forget() noexcept;

    SettingsList* settings_;
    SlotIndexes* indexes_;
    ListJournal top_;
    // By the collection's original position.
    std::map<size_t, ListJournal> collections_;
};

} // namespace cfgmgr
} // namespace devplatform

#endif
