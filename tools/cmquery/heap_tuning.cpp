#include "heap_tuning.h"

#include <malloc.h>

namespace cmquery {

namespace {

// Blocks from this size (the store's text) are mapped on their own and
// handed back once freed: the document's nodes come from the stand-in's
// pools, so nothing else would take their room in the heap.
const int kMappedBytes = 1 << 20;
// The heap grows this much at a time: a few calls for a whole store, not one
// for every 128 KiB.
const int kGrowthBytes = 8 << 20;
// What lies free at the heap's top is handed back only past this.
const int kKeptBytes = 64 << 20;

} // namespace

void TuneHeapForWholeStores() {
    mallopt(M_MXFAST, 0);
    mallopt(M_MMAP_THRESHOLD, kMappedBytes);
    mallopt(M_TOP_PAD, kGrowthBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
}

} // namespace cmquery
