/*
 * Checks LocalAlloc and LocalFree through returned pointers, block contents and two counters:
 * blocks now live and allocations seen so far. Counts are compared with a value read at the start
 * of the test, so blocks that already exist do not matter.
 */
#include "support/leak_check.h"

#include <devplatform/heap.h>

#include <cstring>

namespace {

class HeapTest : public LeakCheckedTest {};

TEST_F(HeapTest, BlocksAreCountedWhileLive) {
    const uint64_t before = devplatform::Live().heapBlocks;
    HLOCAL first = LocalAlloc(LMEM_FIXED, 16);
    // A zero-byte request still yields a real block with its own address, which counts as live and
    // has to be freed.
    HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(first, empty);
    EXPECT_EQ(devplatform::Live().heapBlocks, before + 2);
    EXPECT_EQ(LocalFree(first), nullptr);
    EXPECT_EQ(LocalFree(empty), nullptr);
    EXPECT_EQ(devplatform::Live().heapBlocks, before);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    EXPECT_EQ(devplatform::Live().heapBlocks, before);
}

TEST_F(HeapTest, ZeroInitClearsTheBlock) {
    for (UINT flags : {LMEM_ZEROINIT, LPTR}) {
        // Dirty a block first so that a block reused from it would show.
        unsigned char* dirty = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, 256));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, 256);
        LocalFree(dirty);
        unsigned char* block = static_cast<unsigned char*>(LocalAlloc(flags, 256));
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(block[i], 0) << "flags " << flags << " byte " << i;
        LocalFree(block);
    }
}

TEST_F(HeapTest, UnknownFlagsGiveNothing) {
    const uint64_t before = devplatform::AllocationsSeen();
    for (UINT flags : {0x0002u, 0x1000u, LPTR | 0x8000u})
        EXPECT_EQ(LocalAlloc(flags, 16), nullptr) << flags;
    // Bad flags are turned away before the request counts as an allocation, so they cannot use up
    // a step of an injected-failure countdown.
    EXPECT_EQ(devplatform::AllocationsSeen(), before);
}

} // namespace
