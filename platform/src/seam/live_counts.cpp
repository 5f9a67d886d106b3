#include "../internal/seam.h"

#include <devplatform/control.h>

#include <atomic>

namespace devplatform {
namespace internal {
namespace {

// Signed, so that a release without its allocation shows as a huge count
// in the leak check rather than wrapping silently back to a plausible one.
std::atomic<int64_t> heapBlocks{0};
std::atomic<int64_t> bstrs{0};
std::atomic<int64_t> comObjects{0};

} // namespace

void CountHeapBlock(int delta) {
    heapBlocks.fetch_add(delta);
}
void CountBstr(int delta) {
    bstrs.fetch_add(delta);
}
void CountComObject(int delta) {
    comObjects.fetch_add(delta);
}

} // namespace internal

LiveCounts Live() {
    LiveCounts counts;
    counts.heapBlocks = static_cast<uint64_t>(internal::heapBlocks.load());
    counts.bstrs = static_cast<uint64_t>(internal::bstrs.load());
    counts.comObjects = static_cast<uint64_t>(internal::comObjects.load());
    return counts;
}

std::string Describe(const LiveCounts& counts) {
    return "heap blocks " + std::to_string(counts.heapBlocks) + ", BSTRs " +
           std::to_string(counts.bstrs) + ", COM objects " + std::to_string(counts.comObjects);
}

} // namespace devplatform
