// The one allocation seam of the stand-in: every allocation asks it first,
// so tests can fail the nth one, and live objects are counted here.
#ifndef DEVPLATFORM_INTERNAL_SEAM_H
#define DEVPLATFORM_INTERNAL_SEAM_H

#include <cstddef>
#include <new>
#include <utility>

namespace devplatform {
namespace internal {

// False when this allocation must fail (an injected fault).
bool SeamTake();

// malloc and free behind the seam. libxml2's blocks ask SeamTake and come
// from the node pools or the heap.
void* SeamMalloc(size_t bytes);
void SeamFree(void* block);

void CountHeapBlock(int delta);
void CountBstr(int delta);
void CountComObject(int delta);

// While one of these lives on a thread, SeamAllowsAllocation lets that
// thread's allocations through uncounted: the stand-in's own bookkeeping
// (debug capture, UTF-8 output) is not an allocation of the device.
class SeamExemptScope {
public:
    SeamExemptScope();
    ~SeamExemptScope();
    SeamExemptScope(const SeamExemptScope&) = delete;
    SeamExemptScope& operator=(const SeamExemptScope&) = delete;
};

// new behind the seam: null when the seam refuses or memory runs out.
template <class T, class... Args> T* SeamNew(Args&&... args) {
    if (!SeamTake())
        return nullptr;
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

} // namespace internal
} // namespace devplatform

#endif
