// The two readers of the store's text behind ParseStoreText: one for the
// layout the emulator writes, one for any text.
#ifndef DEVPLATFORM_CFGMGR_STORE_READING_H
#define DEVPLATFORM_CFGMGR_STORE_READING_H

#include "settings_tree.h"

#include <devplatform/types.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace devplatform {
namespace cfgmgr {

// The settings read so far under each open element, until it closes and
// they move into a list of their exact size: lists grown one by one would
// hold up to twice their room. Each depth keeps its room for the next
// element read there, and a setting of an open element stays where it is.
class ChildLists {
public:
    // The list the next child of the open element at depth goes into.
    std::vector<Setting>& At(size_t depth) {
        if (lists_.size() <= depth)
            lists_.resize(depth + 1);
        return lists_[depth];
    }
    // The open element at depth closed: its children move into *list.
    void MoveInto(size_t depth, std::vector<Setting>* list) {
        std::vector<Setting>& read = At(depth);
        list->assign(std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        read.clear();
    }
    // The same for a setting's children, given a list only if it has any.
    void MoveInto(size_t depth, ChildList* children) {
        if (!At(depth).empty())
            MoveInto(depth, &children->edit());
    }

private:
    std::vector<std::vector<Setting>> lists_;
};

// Reads the text without libxml2 when it stands exactly in the layout the
// store writes, and gives true with the settings. Anything else, whatever
// would be refused or meet a limit among it, gives false and leaves the
// text to ReadAnyStoreText, which words every refusal. Throws
// std::bad_alloc.
bool ReadOwnStoreLayout(std::string_view text, SettingsList* settings);

// Reads any text through libxml2's SAX2 callbacks, checked against the
// vocabulary: CFGMGR_E_BAD_XML with the reason in *why, E_OUTOFMEMORY when
// libxml2 ran out of memory. Settles neither the text's size, nor NUL
// bytes, nor names given twice. Throws std::bad_alloc.
HRESULT ReadAnyStoreText(const std::string& text, SettingsList* settings, std::string* why);

} // namespace cfgmgr
} // namespace devplatform

#endif
