#include "heap_tuning.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace cmquery {

namespace {

// Address space only: pages are touched as the heap is used.
const size_t kReserve = sizeof(void*) == 8 ? size_t(1) << 30 : size_t(64) << 20;
const uintptr_t kHugePage = uintptr_t(2) << 20;
// glibc's own default.
const int kDefaultTopPad = 128 << 10;

} // namespace

void TuneHeapForWholeStores() {
    mallopt(M_MXFAST, 0);
    // Large blocks (the store's text) come from the reserve as well, and the
    // reserve is never handed back while the command runs.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kReserve));
    mallopt(M_TOP_PAD, static_cast<int>(kReserve));
    void* probe = std::malloc(1 << 20);
    // Growing past the reserve asks no more than usual.
    mallopt(M_TOP_PAD, kDefaultTopPad);
    if (!probe)
        return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(probe) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    // Only where the reserve is the program break's heap (not under a
    // replaced allocator such as a sanitizer's).
    if (end > start && end - start <= kReserve + (uintptr_t(2) << 20))
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(probe);
}

} // namespace cmquery
