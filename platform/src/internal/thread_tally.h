// Process-wide counts that each thread adds to without a locked instruction,
// summed when read: libxml2 asks the seam for every node it makes, and
// locked adds there cost a few percent of building a large document.
#ifndef DEVPLATFORM_INTERNAL_THREAD_TALLY_H
#define DEVPLATFORM_INTERNAL_THREAD_TALLY_H

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace devplatform {
namespace internal {

enum class Tally { Allocations, XmlBlocks, HeapBlocks, Bstrs, ComObjects, Count };

// A thread's counts. A slot outlives its thread: the next thread to start
// takes it over and adds on, so slots never outnumber the threads that ran
// at once.
struct TallySlot {
    std::atomic<int64_t> counts[static_cast<size_t>(Tally::Count)];
    std::atomic<bool> taken;
    TallySlot* next;
};

// This thread's slot, once it has one. The stand-in's library is loaded with
// the program, never opened later, so the slot pointer sits at a fixed offset
// from the thread pointer.
extern __attribute__((tls_model("initial-exec"))) thread_local TallySlot* threadTallySlot;

// Takes a slot for the thread, or counts where no slot is.
void AddToTallyWithoutSlot(Tally tally, int64_t delta);

inline void AddToTally(Tally tally, int64_t delta) {
    TallySlot* slot = threadTallySlot;
    if (slot == nullptr)
        return AddToTallyWithoutSlot(tally, delta);
    // Only this thread writes the slot: a plain add, which readers see whole.
    std::atomic<int64_t>& count = slot->counts[static_cast<size_t>(tally)];
    count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// Every thread's additions, those of threads gone included. Exact once the
// adding threads are synchronised with the reader (joined, or done with a
// call the reader waited for).
int64_t TallySum(Tally tally);

} // namespace internal
} // namespace devplatform

#endif
