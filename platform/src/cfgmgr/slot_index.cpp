/*
 * Maps the hash of a setting's kind and key to its position in a list that the caller keeps and
 * passes to each call. Build fills the map and Appended extends it by one; Find turns a confirmed
 * position back into a pointer. The list must be the one indexed, with its settings still in
 * place.
 */
#include "slot_index.h"

namespace devplatform {
namespace cfgmgr {

namespace {

size_t HashOf(Setting::Kind kind, const std::string& key) {
    return SlotHash()(SlotView{kind, key});
}

} // namespace

void SlotIndex::Build(const std::vector<Setting>& list) {
    Clear();
    try {
        positions_.reserve(list.size());
        // A later setting of the same slot is skipped, so Find gives the first one, as FindChild
        // does.
        for (size_t i = 0; i < list.size(); ++i)
            if (PositionOf(list, list[i].kind, list[i].key) == kNone)
                positions_.insert({HashOf(list[i].kind, list[i].key), i});
    } catch (...) {
        Clear();
        throw;
    }
    built_ = true;
}

size_t SlotIndex::PositionOf(const std::vector<Setting>& list, Setting::Kind kind,
                             const std::string& key) const {
    const SlotView wanted{kind, key};
    // Different slots may share a hash, so each candidate's kind and key are compared too.
    auto range = positions_.equal_range(HashOf(kind, key));
    for (auto it = range.first; it != range.second; ++it) {
        const Setting& candidate = list[it->second];
        if (SlotView{candidate.kind, candidate.key} == wanted)
            return it->second;
    }
    return kNone;
}

Setting* SlotIndex::Find(std::vector<Setting>& list, Setting::Kind kind,
                         const std::string& key) const {
    const size_t position = PositionOf(list, kind, key);
    return position == kNone ? nullptr : &list[position];
}

// Does not look for an earlier setting of the same slot, and needs a list that is not empty.
void SlotIndex::Appended(const std::vector<Setting>& list) {
    positions_.insert({HashOf(list.back().kind, list.back().key), list.size() - 1});
}

void SlotIndex::Clear() noexcept {
    positions_.clear();
    built_ = false;
}

} // namespace cfgmgr
} // namespace devplatform
