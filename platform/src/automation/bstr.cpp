/*
 * Allocates, measures and frees length-prefixed 16-bit strings, each held in one block from
 * SeamMalloc. Callers hold a pointer just past the prefix, so freeing and measuring first step
 * back to the block's start.
 */
#include "../internal/seam.h"

#include <devplatform/oleauto.h>

#include <cstring>

namespace {

// Layout: a 32-bit byte count, the characters, a terminator. The BSTR
// points at the first character.
const size_t kPrefixBytes = sizeof(uint32_t);

unsigned char* BlockOf(BSTR bstr) {
    return reinterpret_cast<unsigned char*>(bstr) - kPrefixBytes;
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* psz, UINT cch) {
    // Checked before multiplying: a 32-bit size_t product would wrap.
    if (cch > (UINT32_MAX - kPrefixBytes - sizeof(OLECHAR)) / sizeof(OLECHAR))
        return nullptr;
    const size_t textBytes = static_cast<size_t>(cch) * sizeof(OLECHAR);
    // Three characters take 4 + 6 + 2 = 12 bytes; the stored count is 6, leaving out prefix and
    // terminator.
    auto* block = static_cast<unsigned char*>(
        devplatform::internal::SeamMalloc(kPrefixBytes + textBytes + sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    const uint32_t byteCount = static_cast<uint32_t>(textBytes);
    std::memcpy(block, &byteCount, kPrefixBytes);
    BSTR text = reinterpret_cast<BSTR>(block + kPrefixBytes);
    if (psz != nullptr)
        std::memcpy(text, psz, textBytes);
    else
        std::memset(text, 0, textBytes);
    text[cch] = 0;
    // Reached only once the block exists; a null free skips its -1 too, so the two calls pair up.
    devplatform::internal::CountBstr(1);
    return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
    if (psz == nullptr)
        return nullptr;
    UINT cch = 0;
    // Stops at the first zero, so text with embedded zeros has to go through SysAllocStringLen.
    while (psz[cch] != 0)
        ++cch;
    return SysAllocStringLen(psz, cch);
}

void SysFreeString(BSTR bstr) {
    if (bstr == nullptr)
        return;
    devplatform::internal::SeamFree(BlockOf(bstr));
    devplatform::internal::CountBstr(-1);
}

UINT SysStringLen(BSTR bstr) {
    if (bstr == nullptr)
        return 0;
    uint32_t byteCount;
    std::memcpy(&byteCount, BlockOf(bstr), kPrefixBytes);
    return byteCount / sizeof(OLECHAR);
}
