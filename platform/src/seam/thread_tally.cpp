#include "../internal/thread_tally.h"

#include <cstdlib>
#include <new>

namespace devplatform {
namespace internal {

thread_local TallySlot* threadTallySlot = nullptr;

namespace {

constexpr size_t kTallies = static_cast<size_t>(Tally::Count);

std::atomic<TallySlot*> slots{nullptr};
// What a thread adds once its slot is given back (its own exit's work), or
// when no slot could be made.
std::atomic<int64_t> unslotted[kTallies];
__attribute__((tls_model("initial-exec"))) thread_local bool threadEnded = false;

TallySlot* TakeSlot() {
    for (TallySlot* slot = slots.load(std::memory_order_acquire); slot; slot = slot->next) {
        bool taken = false;
        if (slot->taken.compare_exchange_strong(taken, true, std::memory_order_acq_rel))
            return slot;
    }
    // Not operator new: the tests route it through the seam, which counts here.
    void* memory = std::calloc(1, sizeof(TallySlot));
    if (!memory)
        return nullptr;
    TallySlot* slot = new (memory) TallySlot();
    slot->taken.store(true, std::memory_order_relaxed);
    slot->next = slots.load(std::memory_order_relaxed);
    while (!slots.compare_exchange_weak(slot->next, slot, std::memory_order_release,
                                        std::memory_order_relaxed)) {
    }
    return slot;
}

struct SlotRelease {
    ~SlotRelease() {
        if (threadTallySlot)
            threadTallySlot->taken.store(false, std::memory_order_release);
        threadTallySlot = nullptr;
        threadEnded = true;
    }
};

} // namespace

void AddToTallyWithoutSlot(Tally tally, int64_t delta) {
    if (!threadEnded) {
        static thread_local SlotRelease release;
        threadTallySlot = TakeSlot();
    }
    if (threadTallySlot)
        return AddToTally(tally, delta);
    unslotted[static_cast<size_t>(tally)].fetch_add(delta);
}

int64_t TallySum(Tally tally) {
    const size_t index = static_cast<size_t>(tally);
    int64_t sum = unslotted[index].load();
    for (TallySlot* slot = slots.load(std::memory_order_acquire); slot; slot = slot->next)
        sum += slot->counts[index].load(std::memory_order_relaxed);
    return sum;
}

} // namespace internal
} // namespace devplatform
