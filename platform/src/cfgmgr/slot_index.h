// Positions of a long list's settings by slot, so that a document sent back
// whole is merged in linear time; the indexes of the collections' entries
// stay with the stored settings from one exchange to the next.
#ifndef DEVPLATFORM_CFGMGR_SLOT_INDEX_H
#define DEVPLATFORM_CFGMGR_SLOT_INDEX_H

#include "settings_tree.h"

#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace devplatform {
namespace cfgmgr {

// The first position of each slot, found by the hash of its key and
// confirmed by comparing keys: it holds no pointer into the list, which may
// grow under it.
class SlotIndex {
public:
    bool built() const { return built_; }
    // Throws std::bad_alloc, leaving the index empty.
    void Build(const std::vector<Setting>& list);
    Setting* Find(std::vector<Setting>& list, Setting::Kind kind, std::string_view key) const;
    // The list's last setting was appended. Throws std::bad_alloc.
    void Appended(const std::vector<Setting>& list);
    void Clear() noexcept;

private:
    static const size_t kNone = static_cast<size_t>(-1);
    size_t PositionOf(const std::vector<Setting>& list, Setting::Kind kind,
                      std::string_view key) const;

    std::unordered_multimap<size_t, size_t> positions_;
    bool built_ = false;
};

// The indexes of the top-level collections' entries, by the collection's
// position. Valid while those lists keep their settings in place: the
// journal drops those whose list an exchange appended to or removed from.
class SlotIndexes {
public:
    SlotIndex& Of(size_t collection) { return indexes_[collection]; }
    void Drop(size_t collection) noexcept { indexes_.erase(collection); }
    // Those of collections at or after the position.
    void DropFrom(size_t collection) noexcept {
        indexes_.erase(indexes_.lower_bound(collection), indexes_.end());
    }

private:
    std::map<size_t, SlotIndex> indexes_;
};

} // namespace cfgmgr
} // namespace devplatform

#endif
