// How the tool's heap is set up before a command runs.
#ifndef CMQUERY_HEAP_TUNING_H
#define CMQUERY_HEAP_TUNING_H

namespace cmquery {

// A command builds and frees a whole store's worth of small blocks. Without
// fast bins glibc does not merge them all again at each large request, and
// a heap reserved up front and backed by huge pages takes one page fault per
// 2 MiB instead of one per 4 KiB. Does nothing it cannot do.
void TuneHeapForWholeStores();

} // namespace cmquery

#endif
