/*
 * Serves local heap blocks through the allocation seam and keeps the count of live blocks in step,
 * up on each successful allocation and down on each non-null free.
 */
#include "../internal/seam.h"

#include <devplatform/heap.h>

#include <cstring>

HLOCAL LocalAlloc(UINT uFlags, UINT uBytes) {
    // Flags outside LPTR are refused before the seam is asked.
    if ((uFlags & ~LPTR) != 0)
        return nullptr;
    // A zero-byte block is still a distinct block the caller must free.
    size_t bytes = uBytes == 0 ? 1 : uBytes;
    void* block = devplatform::internal::SeamMalloc(bytes);
    if (block == nullptr)
        return nullptr;
    if (uFlags & LMEM_ZEROINIT)
        std::memset(block, 0, bytes);
    devplatform::internal::CountHeapBlock(1);
    return block;
}

HLOCAL LocalFree(HLOCAL hMem) {
    if (hMem != nullptr) {
        devplatform::internal::SeamFree(hMem);
        devplatform::internal::CountHeapBlock(-1);
    }
    return nullptr;
}
