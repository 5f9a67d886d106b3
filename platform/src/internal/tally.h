// Process-wide counts (allocations, live blocks and objects), added to on
// every allocation libxml2 makes. While the process has one thread they
// are plain adds: locked adds there cost a few percent of building a large
// document, and a one-shot command never starts a second thread.
#ifndef DEVPLATFORM_INTERNAL_TALLY_H
#define DEVPLATFORM_INTERNAL_TALLY_H

#include <sys/single_threaded.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace devplatform {
namespace internal {

enum class Tally { Allocations, XmlBlocks, HeapBlocks, Bstrs, ComObjects, Count };

extern std::atomic<int64_t> tallies[static_cast<size_t>(Tally::Count)];

inline void AddToTally(Tally tally, int64_t delta) {
    std::atomic<int64_t>& count = tallies[static_cast<size_t>(tally)];
    // glibc clears the flag before a second thread starts, and never sets
    // it again.
    if (__libc_single_threaded)
        count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    else
        count.fetch_add(delta, std::memory_order_relaxed);
}

inline int64_t TallyValue(Tally tally) {
    return tallies[static_cast<size_t>(tally)].load();
}

} // namespace internal
} // namespace devplatform

#endif
