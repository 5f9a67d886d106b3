/*
 * Decides whether each allocation that asks may go ahead, and can be set to refuse the nth one.
 * SeamTake tallies the request and, only while failAt is non-zero, passes it to TakeWhileFaulted
 * to be numbered and judged. The exemption depth is per thread and read by SeamAllowsAllocation
 * alone; SeamTake ignores it.
 */
#include "../internal/seam.h"
#include "../internal/tally.h"

#include <devplatform/control.h>

#include <atomic>
#include <cstdlib>

namespace devplatform {
namespace internal {
namespace {

// While a fault is set, allocations are numbered here too, and the fault is
// the number at which failing starts (0: none), so concurrent threads agree
// on which allocation it hits.
std::atomic<uint64_t> numberedWhileFaulted{0};
std::atomic<uint64_t> failAt{0};
std::atomic<bool> failFromThenOn{false};
std::atomic<uint64_t> injectedFailures{0};
thread_local int exemptDepth = 0;

bool TakeWhileFaulted() {
    uint64_t number = numberedWhileFaulted.fetch_add(1) + 1;
    uint64_t at = failAt.load();
    if (at == 0 || number < at)
        return true;
    if (failFromThenOn.load()) {
        injectedFailures.fetch_add(1);
        return false;
    }
    if (number != at)
        return true;
    // A single fault disarms itself, but only if failAt still holds this number, so one set
    // meanwhile by another thread stays armed.
    failAt.compare_exchange_strong(at, 0);
    injectedFailures.fetch_add(1);
    return false;
}

} // namespace

bool SeamTake() {
    AddToTally(Tally::Allocations, 1);
    return failAt.load() == 0 || TakeWhileFaulted();
}

void* SeamMalloc(size_t bytes) {
    return SeamTake() ? std::malloc(bytes) : nullptr;
}

void SeamFree(void* block) {
    std::free(block);
}

SeamExemptScope::SeamExemptScope() {
    ++exemptDepth;
}
SeamExemptScope::~SeamExemptScope() {
    --exemptDepth;
}

void ResetSeam() {
    failAt.store(0);
    failFromThenOn.store(false);
    injectedFailures.store(0);
}

} // namespace internal

void FailAllocation(uint64_t n, FailMode mode) {
    internal::failAt.store(0);
    internal::injectedFailures.store(0);
    if (n == 0)
        return;
    internal::failFromThenOn.store(mode == FailMode::FromThenOn);
    // Stored last: a non-zero failAt arms the fault, so the mode must already be in place. The
    // numbering is never reset, so n counts from here: after 7 numbered allocations, n = 3 gives
    // 10, and 8 and 9 pass.
    internal::failAt.store(internal::numberedWhileFaulted.load() + n);
}

void ClearAllocationFault() {
    internal::failAt.store(0);
}

uint64_t InjectedFailures() {
    return internal::injectedFailures.load();
}

uint64_t AllocationsSeen() {
    return static_cast<uint64_t>(internal::TallyValue(internal::Tally::Allocations));
}

bool SeamAllowsAllocation() {
    return internal::exemptDepth > 0 || internal::SeamTake();
}

} // namespace devplatform
