#include "../internal/node_pool.h"
#include "../internal/seam.h"
#include "../internal/tally.h"

#include <devplatform/control.h>

namespace devplatform {
namespace internal {

void CountHeapBlock(int delta) {
    AddToTally(Tally::HeapBlocks, delta);
}
void CountBstr(int delta) {
    AddToTally(Tally::Bstrs, delta);
}
void CountComObject(int delta) {
    AddToTally(Tally::ComObjects, delta);
}

} // namespace internal

LiveCounts Live() {
    LiveCounts counts;
    // Signed counts, so that a release without its allocation shows as a huge
    // count in the leak check rather than wrapping back to a plausible one.
    counts.heapBlocks = static_cast<uint64_t>(internal::TallyValue(internal::Tally::HeapBlocks));
    counts.bstrs = static_cast<uint64_t>(internal::TallyValue(internal::Tally::Bstrs));
    counts.comObjects = static_cast<uint64_t>(internal::TallyValue(internal::Tally::ComObjects));
    counts.xmlBlocks = static_cast<uint64_t>(internal::TallyValue(internal::Tally::XmlBlocks));
    counts.pooledBlocks = dom::PooledLive();
    return counts;
}

std::string Describe(const LiveCounts& counts) {
    return "heap blocks " + std::to_string(counts.heapBlocks) + ", BSTRs " +
           std::to_string(counts.bstrs) + ", COM objects " + std::to_string(counts.comObjects) +
           ", XML blocks " + std::to_string(counts.xmlBlocks) + " (" +
           std::to_string(counts.pooledBlocks) + " pooled)";
}

} // namespace devplatform
