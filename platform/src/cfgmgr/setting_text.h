// A setting's key or value in 16 bytes. A store holds a key and a value for
// each of its elements, and its settings are copied at every change: a text
// of up to 15 bytes lives in place, a longer one in a block that its copies
// share.
#ifndef DEVPLATFORM_CFGMGR_SETTING_TEXT_H
#define DEVPLATFORM_CFGMGR_SETTING_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace devplatform {
namespace cfgmgr {

class SettingText {
public:
    static constexpr size_t kInPlace = 15;

    SettingText() noexcept : bytes_() {}
    SettingText(std::string_view text) { Make(text); }
    SettingText(const char* text) : SettingText(std::string_view(text)) {}
    SettingText(const std::string& text) : SettingText(std::string_view(text)) {}
    SettingText(const SettingText& other) noexcept;
    SettingText(SettingText&& other) noexcept;
    SettingText& operator=(const SettingText& other) noexcept;
    SettingText& operator=(SettingText&& other) noexcept;
    SettingText& operator=(std::string_view text);
    SettingText& operator=(const char* text) { return *this = std::string_view(text); }
    SettingText& operator=(const std::string& text) { return *this = std::string_view(text); }
    ~SettingText() { Release(); }

    const char* data() const noexcept {
        return IsShared() ? BlockText() : reinterpret_cast<const char*>(bytes_);
    }
    size_t size() const noexcept { return IsShared() ? SharedSize() : bytes_[kTag]; }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return std::string_view(data(), size()); }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    // Whether both hold one shared block: a copy shares, equal texts made
    // apart do not.
    bool SharesWith(const SettingText& other) const noexcept;

private:
    struct Block;
    static constexpr size_t kTag = 15;
    static constexpr unsigned char kSharedTag = 0x80;

    void Make(std::string_view text);
    void Release() noexcept;
    bool IsShared() const noexcept { return bytes_[kTag] == kSharedTag; }
    Block* SharedBlock() const noexcept;
    size_t SharedSize() const noexcept;
    const char* BlockText() const noexcept;

    // In place: the text, then its size in the last byte. Shared: the
    // block's address, its size, and kSharedTag in the last byte.
    alignas(8) unsigned char bytes_[16];
};

inline bool operator==(const SettingText& a, const SettingText& b) {
    return a.view() == b.view();
}
inline bool operator!=(const SettingText& a, const SettingText& b) {
    return !(a == b);
}
inline bool operator==(const SettingText& a, std::string_view b) {
    return a.view() == b;
}
inline bool operator!=(const SettingText& a, std::string_view b) {
    return !(a == b);
}
inline bool operator==(std::string_view a, const SettingText& b) {
    return b == a;
}
inline bool operator!=(std::string_view a, const SettingText& b) {
    return !(b == a);
}

// The long texts one read of a store has made, for its later settings to
// share: a store repeats its names, and many values, in every entry. A
// fixed number of the latest are kept, so the cache stays small however
// many distinct texts the store holds.
class SharedTexts {
public:
    SettingText Make(std::string_view text);

private:
    static constexpr size_t kSlots = 64;
    SettingText slots_[kSlots];
};

} // namespace cfgmgr
} // namespace devplatform

#endif
