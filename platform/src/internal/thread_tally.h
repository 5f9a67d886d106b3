// Process-wide counts that each thread adds to without a locked instruction,
// summed when read: libxml2 asks the seam for every node it makes, and
// locked adds there cost a few percent of building a large document.
#ifndef DEVPLATFORM_INTERNAL_THREAD_TALLY_H
#define DEVPLATFORM_INTERNAL_THREAD_TALLY_H

#include <cstdint>

namespace devplatform {
namespace internal {

enum class Tally { Allocations, XmlBlocks, HeapBlocks, Bstrs, ComObjects, Count };

void AddToTally(Tally tally, int64_t delta);
// Every thread's additions, those of threads gone included. Exact once the
// adding threads are synchronised with the reader (joined, or done with a
// call the reader waited for).
int64_t TallySum(Tally tally);

} // namespace internal
} // namespace devplatform

#endif
