#include "setting_text.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace devplatform {
namespace cfgmgr {

// Copies may be dropped by another thread than the one that made them:
// the count is atomic.
struct SettingText::Block {
    std::atomic<uint32_t> references;
};

namespace {

const size_t kPointerBytes = sizeof(void*);

} // namespace

SettingText::Block* SettingText::SharedBlock() const noexcept {
    Block* block;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
}

size_t SettingText::SharedSize() const noexcept {
    uint32_t size;
    std::memcpy(&size, bytes_ + kPointerBytes, sizeof size);
    return size;
}

const char* SettingText::BlockText() const noexcept {
    return reinterpret_cast<const char*>(SharedBlock() + 1);
}

void SettingText::Make(std::string_view text) {
    std::memset(bytes_, 0, sizeof bytes_);
    if (text.size() <= kInPlace) {
        if (!text.empty())
            std::memcpy(bytes_, text.data(), text.size());
        bytes_[kTag] = static_cast<unsigned char>(text.size());
        return;
    }
    if (text.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("a setting's text is longer than 4 GiB");
    void* memory = ::operator new(sizeof(Block) + text.size());
    Block* block = new (memory) Block{{1}};
    std::memcpy(reinterpret_cast<char*>(block + 1), text.data(), text.size());
    const uint32_t size = static_cast<uint32_t>(text.size());
    std::memcpy(bytes_, &block, sizeof block);
    std::memcpy(bytes_ + kPointerBytes, &size, sizeof size);
    bytes_[kTag] = kSharedTag;
}

void SettingText::Release() noexcept {
    if (!IsShared())
        return;
    Block* block = SharedBlock();
    if (block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        ::operator delete(block);
    }
}

SettingText::SettingText(const SettingText& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    if (IsShared())
        SharedBlock()->references.fetch_add(1, std::memory_order_relaxed);
}

SettingText::SettingText(SettingText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memset(other.bytes_, 0, sizeof other.bytes_);
}

SettingText& SettingText::operator=(const SettingText& other) noexcept {
    if (this != &other) {
        SettingText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SettingText& SettingText::operator=(SettingText&& other) noexcept {
    if (this != &other) {
        Release();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        std::memset(other.bytes_, 0, sizeof other.bytes_);
    }
    return *this;
}

// The new text is made before the old is let go: it may be a view of it.
SettingText& SettingText::operator=(std::string_view text) {
    SettingText made(text);
    return *this = std::move(made);
}

bool SettingText::SharesWith(const SettingText& other) const noexcept {
    return IsShared() && other.IsShared() && SharedBlock() == other.SharedBlock();
}

SettingText SharedTexts::Make(std::string_view text) {
    if (text.size() <= SettingText::kInPlace)
        return SettingText(text);
    SettingText& slot = slots_[std::hash<std::string_view>()(text) % kSlots];
    if (slot.view() != text)
        slot = text;
    return slot;
}

} // namespace cfgmgr
} // namespace devplatform
