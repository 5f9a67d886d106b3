/*
 * Arms allocation faults with FailAllocation, then allocates through three services (heap, BSTR,
 * COM creation) and compares what fails with the AllocationsSeen and InjectedFailures counters.
 * Numbering starts when a fault is armed, so the tests predict exactly which call fails. The last
 * two tests share the counters between threads, which must be joined before the totals are read.
 */
#include "holders.h"
#include "test_greeter.h"
#include "support/leak_check.h"

#include "internal/seam.h"

#include <devplatform/errors.h>
#include <devplatform/heap.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// One allocation through a service, released again: true when it succeeded.
struct Service {
    const char* name;
    std::function<bool()> allocateOnce;
};

class SeamTest : public LeakCheckedTest {
protected:
    // COM is initialised before the class is registered, and the reverse order of destruction
    // drops the registration while COM is still up.
    ComApartment apartment_;
    TestGreeterRegistration greeter_;

    // The tests rely on allocateOnce making exactly one counted allocation, so that the third call
    // meets fault number 3. A service that allocated twice would shift those numbers.
    std::vector<Service> Services() {
        return {
            {"heap block",
             [] {
                 HLOCAL block = LocalAlloc(LPTR, 32);
                 LocalFree(block);
                 // The freed pointer is only compared with null, never followed.
                 return block != nullptr;
             }},
            {"BSTR",
             [] {
                 Bstr bstr(WTEXT("seam"));
                 return bstr.get() != nullptr;
             }},
            {"COM object",
             [] {
                 void* object = nullptr;
                 HRESULT hr = CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_ITestGreeter, &object);
                 if (object != nullptr)
                     static_cast<IUnknown*>(object)->Release();
                 // Any other error would also return false and pass for an injected failure, so it
                 // is reported here.
                 EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << std::hex << hr;
                 return hr == S_OK && object != nullptr;
             }},
        };
    }
};

TEST_F(SeamTest, EveryServiceAllocatesThroughTheSeam) {
    for (const Service& service : Services()) {
        const uint64_t before = devplatform::AllocationsSeen();
        EXPECT_TRUE(service.allocateOnce()) << service.name;
        EXPECT_EQ(devplatform::AllocationsSeen(), before + 1) << service.name;
        EXPECT_EQ(devplatform::InjectedFailures(), 0u) << service.name;
    }
}

TEST_F(SeamTest, TheNthAllocationFailsOnce) {
    for (const Service& service : Services()) {
        // Arming restarts both the numbering and the injected count: with 3, calls one and two
        // succeed, three fails and four succeeds, for the next service as well.
        devplatform::FailAllocation(3);
        EXPECT_TRUE(service.allocateOnce()) << service.name << ": first";
        EXPECT_TRUE(service.allocateOnce()) << service.name << ": second";
        EXPECT_FALSE(service.allocateOnce()) << service.name << ": third";
        EXPECT_EQ(devplatform::InjectedFailures(), 1u) << service.name;
        EXPECT_TRUE(service.allocateOnce()) << service.name << ": after";
        EXPECT_EQ(devplatform::InjectedFailures(), 1u) << service.name;
    }
}

TEST_F(SeamTest, FromThenOnEveryLaterAllocationFailsUntilCleared) {
    for (const Service& service : Services()) {
        devplatform::FailAllocation(2, devplatform::FailMode::FromThenOn);
        EXPECT_TRUE(service.allocateOnce()) << service.name;
        EXPECT_FALSE(service.allocateOnce()) << service.name;
        EXPECT_FALSE(service.allocateOnce()) << service.name;
        EXPECT_EQ(devplatform::InjectedFailures(), 2u) << service.name;
        // Clearing stops the failures but keeps the count, which still reads 2 afterwards.
        devplatform::ClearAllocationFault();
        EXPECT_TRUE(service.allocateOnce()) << service.name;
        EXPECT_EQ(devplatform::InjectedFailures(), 2u) << service.name;
    }
}

TEST_F(SeamTest, ZeroClearsAPendingFault) {
    devplatform::FailAllocation(1);
    // Had fault number 1 stayed pending, the heap block would fail first.
    devplatform::FailAllocation(0);
    for (const Service& service : Services())
        EXPECT_TRUE(service.allocateOnce()) << service.name;
    EXPECT_EQ(devplatform::InjectedFailures(), 0u);
}

TEST_F(SeamTest, OutsideAllocationsAskTheSeamUnlessExempt) {
    devplatform::FailAllocation(2);
    EXPECT_TRUE(devplatform::SeamAllowsAllocation());
    {
        // An exempt request is granted and not counted. The request before this scope was number
        // 1, so the one after it is number 2 and fails.
        devplatform::internal::SeamExemptScope exempt;
        const uint64_t seen = devplatform::AllocationsSeen();
        EXPECT_TRUE(devplatform::SeamAllowsAllocation());
        EXPECT_EQ(devplatform::AllocationsSeen(), seen);
    }
    EXPECT_FALSE(devplatform::SeamAllowsAllocation());
    EXPECT_EQ(devplatform::InjectedFailures(), 1u);
}

TEST_F(SeamTest, AOnceFaultHitsExactlyOneAllocationAcrossThreads) {
    const int kThreads = 4;
    const int kEach = 2000;
    // Number 4000 of 8000, midway through the work; whichever thread draws it gets the null block.
    devplatform::FailAllocation(kThreads * kEach / 2);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failed] {
            for (int i = 0; i < kEach; ++i) {
                HLOCAL block = LocalAlloc(LMEM_FIXED, 8);
                if (block == nullptr)
                    ++failed;
                LocalFree(block);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 1);
    EXPECT_EQ(devplatform::InjectedFailures(), 1u);
}

// Counts made on threads that come and go add up, and a block allocated on
// one thread may be freed on another.
TEST_F(SeamTest, CountsAddUpAcrossThreadsThatComeAndGo) {
    const int kRounds = 3;
    const int kThreads = 4;
    const int kEach = 500;
    const uint64_t seen = devplatform::AllocationsSeen();
    const uint64_t liveBlocks = devplatform::Live().heapBlocks;
    // Sized for all 6000 blocks beforehand, so threads write to separate slots and the storage
    // never moves.
    std::vector<HLOCAL> blocks(kRounds * kThreads * kEach);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Round 1, thread 2 gets slots 3000 to 3499, from (1 * 4 + 2) * 500.
            HLOCAL* mine = blocks.data() + (round * kThreads + t) * kEach;
            threads.emplace_back([mine] {
                for (int i = 0; i < kEach; ++i)
                    mine[i] = LocalAlloc(LMEM_FIXED, 8);
            });
        }
        // The round's threads end here, so their counts must outlive them.
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(devplatform::AllocationsSeen(), seen + blocks.size());
    EXPECT_EQ(devplatform::Live().heapBlocks, liveBlocks + blocks.size());
    // The main thread frees what the others allocated; the live count must return to its start.
    for (HLOCAL block : blocks) {
        EXPECT_NE(nullptr, block);
        LocalFree(block);
    }
    EXPECT_EQ(devplatform::Live().heapBlocks, liveBlocks);
}

} // namespace
