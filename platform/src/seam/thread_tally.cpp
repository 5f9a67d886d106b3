#include "../internal/thread_tally.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace devplatform {
namespace internal {
namespace {

constexpr size_t kTallies = static_cast<size_t>(Tally::Count);

// A thread's counts. A slot outlives its thread: the next thread to start
// takes it over and adds on, so slots never outnumber the threads that
// ran at once.
struct Slot {
    std::atomic<int64_t> counts[kTallies];
    std::atomic<bool> taken;
    Slot* next;
};

std::atomic<Slot*> slots{nullptr};
// What a thread adds once its slot is given back (its own exit's work), or
// when no slot could be made.
std::atomic<int64_t> unslotted[kTallies];

struct ThreadState {
    Slot* slot;
    bool ended;
};
// The stand-in's library is loaded with the program, never opened later: its
// thread state sits at a fixed offset from the thread pointer, with no call
// to find it.
__attribute__((tls_model("initial-exec"))) thread_local ThreadState self = {nullptr, false};

Slot* TakeSlot() {
    for (Slot* slot = slots.load(std::memory_order_acquire); slot; slot = slot->next) {
        bool taken = false;
        if (slot->taken.compare_exchange_strong(taken, true, std::memory_order_acq_rel))
            return slot;
    }
    // Not operator new: the tests route it through the seam, which counts here.
    void* memory = std::calloc(1, sizeof(Slot));
    if (!memory)
        return nullptr;
    Slot* slot = new (memory) Slot();
    slot->taken.store(true, std::memory_order_relaxed);
    slot->next = slots.load(std::memory_order_relaxed);
    while (!slots.compare_exchange_weak(slot->next, slot, std::memory_order_release,
                                        std::memory_order_relaxed)) {
    }
    return slot;
}

struct SlotRelease {
    ~SlotRelease() {
        if (self.slot)
            self.slot->taken.store(false, std::memory_order_release);
        self = {nullptr, true};
    }
};

Slot* ThisThreadsSlot() {
    if (self.slot || self.ended)
        return self.slot;
    static thread_local SlotRelease release;
    self.slot = TakeSlot();
    return self.slot;
}

} // namespace

void AddToTally(Tally tally, int64_t delta) {
    const size_t index = static_cast<size_t>(tally);
    Slot* slot = ThisThreadsSlot();
    if (!slot) {
        unslotted[index].fetch_add(delta);
        return;
    }
    // Only this thread writes the slot: a plain add, which readers see whole.
    std::atomic<int64_t>& count = slot->counts[index];
    count.store(count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

int64_t TallySum(Tally tally) {
    const size_t index = static_cast<size_t>(tally);
    int64_t sum = unslotted[index].load();
    for (Slot* slot = slots.load(std::memory_order_acquire); slot; slot = slot->next)
        sum += slot->counts[index].load(std::memory_order_relaxed);
    return sum;
}

} // namespace internal
} // namespace devplatform
