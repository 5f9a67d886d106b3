// The configuration manager's view of settings: an ordered tree of
// characteristics, parms and comments, keeping everything the store held.
#ifndef DEVPLATFORM_CFGMGR_SETTINGS_TREE_H
#define DEVPLATFORM_CFGMGR_SETTINGS_TREE_H

#include "setting_text.h"

#include <devplatform/control.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace devplatform {
namespace cfgmgr {

struct Attribute {
    std::string name;
    std::string value;
};

// A list behind one pointer, null while it holds nothing: most settings
// have no children and no attributes besides their key and value, a store
// holds a Setting for every element, and the settings are copied whole at
// every change. An empty list copies as none.
template <class Item> class HeldList {
public:
    HeldList() = default;
    HeldList(const HeldList& other) : list_(Copy(other)) {}
    HeldList(HeldList&&) noexcept = default;
    HeldList& operator=(const HeldList& other) {
        if (this != &other)
            list_ = Copy(other);
        return *this;
    }
    HeldList& operator=(HeldList&&) noexcept = default;

    // The items, an empty list when there are none.
    const std::vector<Item>& list() const {
        static const std::vector<Item> kNone;
        return list_ ? *list_ : kNone;
    }
    // The items to change: the list is made on first use.
    std::vector<Item>& edit() {
        if (!list_)
            list_.reset(new std::vector<Item>());
        return *list_;
    }
    // The list when one was made, or null.
    std::vector<Item>* existing() noexcept { return list_.get(); }
    const std::vector<Item>* existing() const noexcept { return list_.get(); }

    bool empty() const { return !list_ || list_->empty(); }
    size_t size() const { return list_ ? list_->size() : 0; }
    const Item* data() const { return list_ ? list_->data() : nullptr; }
    Item* data() { return list_ ? list_->data() : nullptr; }
    const Item* begin() const { return data(); }
    const Item* end() const { return data() + size(); }
    Item* begin() { return data(); }
    Item* end() { return data() + size(); }
    const Item& operator[](size_t index) const { return (*list_)[index]; }
    Item& operator[](size_t index) { return (*list_)[index]; }
    Item& back() { return list_->back(); }
    void push_back(Item item) { edit().push_back(std::move(item)); }

private:
    static std::unique_ptr<std::vector<Item>> Copy(const HeldList& other) {
        return std::unique_ptr<std::vector<Item>>(
            other.empty() ? nullptr : new std::vector<Item>(*other.list_));
    }

    std::unique_ptr<std::vector<Item>> list_;
};

// A setting's attributes besides its key and value.
using AttributeList = HeldList<Attribute>;

struct Setting;
// A setting's children.
using ChildList = HeldList<Setting>;

// A merge reads the kind and the key of every setting it looks up: they
// come first, in one cache line. A store holds a Setting for every element,
// and the settings are copied whole at every change.
struct Setting {
    // Comments and processing instructions are kept where the store held
    // them; they carry no settings.
    enum class Kind { Characteristic, Parm, Comment, Instruction };
    Kind kind = Kind::Characteristic;
    bool hasValue = false;
    // "type" of a characteristic, "name" of a parm, an instruction's target.
    SettingText key;
    // A parm's "value", a comment's text, an instruction's data; hasValue
    // is false when absent.
    SettingText value;
    // Every other attribute ("datatype", "translation", ...), in order.
    AttributeList attributes;
    // Parms, nested characteristics and comments in document order.
    ChildList children;
};

inline bool HoldsSetting(const Setting& setting) {
    return setting.kind == Setting::Kind::Characteristic || setting.kind == Setting::Kind::Parm;
}

// The store's document type line, kept so that a rewrite writes it again.
struct DocumentType {
    bool present = false;
    std::string name;
    std::string publicId;
    std::string systemId;
};

// The store's contents: the root's attributes, the top-level
// characteristics in order, and the comments around them.
struct SettingsList {
    DocumentType doctype;
    AttributeList rootAttributes;
    std::vector<Setting> prolog; // comments and instructions before the root
    std::vector<Setting> items;  // top-level characteristics, comments and instructions
    std::vector<Setting> epilog; // comments and instructions after the root
};

// Entry types and parm names compare without regard to ASCII case, as the
// device's registry-backed settings do.
bool SameFoldedName(std::string_view a, std::string_view b);
template <class Word> Word WordAt(const char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The first and the last word of texts of one size, at least a word long.
template <class Word> bool SameEnds(const char* a, const char* b, size_t size) {
    const size_t last = size - sizeof(Word);
    return WordAt<Word>(a) == WordAt<Word>(b) && WordAt<Word>(a + last) == WordAt<Word>(b + last);
}

// Whether texts of one size hold the same bytes. Keys and values are mostly
// a few bytes long, and a merge compares one for each setting: up to 16
// bytes are compared here, in two overlapping words, without a call.
inline bool SameBytes(const char* a, const char* b, size_t size) {
    if (size > 16)
        return std::memcmp(a, b, size) == 0;
    if (size >= 8)
        return SameEnds<uint64_t>(a, b, size);
    if (size >= 4)
        return SameEnds<uint32_t>(a, b, size);
    for (size_t i = 0; i < size; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

inline bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

// A setting's path: the keys from the top level down, joined by "/". The
// change set, the secrets a submission set and the refusals spell it alike.
inline void AppendToPath(std::string* path, std::string_view key) {
    if (!path->empty())
        *path += '/';
    path->append(key);
}

// Names are mostly spelled alike: the plain comparison settles most.
inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           (SameBytes(a.data(), b.data(), a.size()) || SameFoldedName(a, b));
}

// A setting's place among its siblings, for hashing; the key is borrowed,
// so the setting must neither move nor change while the view is in use.
struct SlotView {
    Setting::Kind kind;
    std::string_view key;
    bool operator==(const SlotView& other) const {
        return kind == other.kind && SameName(key, other.key);
    }
};

struct SlotHash {
    size_t operator()(const SlotView& slot) const;
};

// First child of the given kind whose key matches, or null.
Setting* FindChild(std::vector<Setting>& list, Setting::Kind kind, std::string_view key);
const Setting* FindChild(const std::vector<Setting>& list, Setting::Kind kind,
                         std::string_view key);

// The named extra attribute, or null.
const Attribute* FindAttribute(const AttributeList& attributes, std::string_view name);

} // namespace cfgmgr
} // namespace devplatform

#endif
