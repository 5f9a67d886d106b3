// How the tool's heap is set up before a command runs.
#ifndef CMQUERY_HEAP_TUNING_H
#define CMQUERY_HEAP_TUNING_H

namespace cmquery {

// A command builds and frees a whole store's worth of small blocks. Without
// fast bins glibc does not merge them all again at each large request, and
// the heap grows in large steps, not with a system call per 128 KiB. Not
// advised for huge pages: where a virtual machine's host takes back the
// guest's free memory, each fresh huge page costs milliseconds, and the
// command's time swung with what ran before it. Does nothing it cannot do.
void TuneHeapForWholeStores();

} // namespace cmquery

#endif
