#include "heap_tuning.h"

#include <cstdlib>
#include <malloc.h>

namespace cmquery {

namespace {

// Address space only: pages are touched as the heap is used.
const size_t kReserve = sizeof(void*) == 8 ? size_t(1) << 30 : size_t(64) << 20;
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
    std::free(std::malloc(1 << 20));
    // Growing past the reserve asks no more than usual.
    mallopt(M_TOP_PAD, kDefaultTopPad);
}

} // namespace cmquery
