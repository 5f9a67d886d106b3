// The pools libxml2's nodes and attributes come from: what they serve, what
// they hand back to the heap, and that threads and forks share them safely.
#include "support/leak_check.h"

#include "internal/node_pool.h"

#include <devplatform/control.h>

#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using devplatform::dom::GivePooled;
using devplatform::dom::PooledSize;
using devplatform::dom::TakePooled;

namespace {

class NodePoolTest : public LeakCheckedTest {};

TEST_F(NodePoolTest, ServesNodesAndAttributesAndLeavesOtherBlocksToTheHeap) {
    for (size_t bytes : {sizeof(xmlNode), sizeof(xmlAttr)}) {
        void* block = TakePooled(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(PooledSize(block), bytes);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(void*), 0u);
        EXPECT_TRUE(GivePooled(block));
    }
    EXPECT_EQ(TakePooled(sizeof(xmlNode) + 1), nullptr);

    void* heap = std::malloc(sizeof(xmlNode));
    EXPECT_EQ(PooledSize(heap), 0u);
    EXPECT_FALSE(GivePooled(heap));
    EXPECT_FALSE(GivePooled(nullptr));
    std::free(heap);
}

TEST_F(NodePoolTest, BlocksLiveTogetherAreDistinctAndKeepWhatIsWrittenInThem) {
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 5000; ++i) {
        auto* block = static_cast<unsigned char*>(TakePooled(sizeof(xmlNode)));
        ASSERT_NE(block, nullptr);
        std::memset(block, i & 0xff, sizeof(xmlNode));
        blocks.push_back(block);
    }
    // Every other one back, then as many again: the new ones take their room.
    for (size_t i = 0; i < blocks.size(); i += 2)
        ASSERT_TRUE(GivePooled(blocks[i]));
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i] = static_cast<unsigned char*>(TakePooled(sizeof(xmlNode)));
        ASSERT_NE(blocks[i], nullptr);
        std::memset(blocks[i], i & 0xff, sizeof(xmlNode));
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(blocks[i][0], i & 0xff) << i;
        ASSERT_EQ(blocks[i][sizeof(xmlNode) - 1], i & 0xff) << i;
    }
    for (unsigned char* block : blocks)
        GivePooled(block);
}

// libxml2 grows some texts with realloc; a text of a node's size is pooled.
TEST_F(NodePoolTest, ReallocOfAPooledBlockKeepsItsBytes) {
    const size_t bytes = sizeof(xmlNode);
    auto* text = static_cast<xmlChar*>(xmlMalloc(bytes));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(PooledSize(text), bytes);
    std::memset(text, 'a', bytes - 1);
    text[bytes - 1] = 0;

    EXPECT_EQ(xmlRealloc(text, bytes - 8), text) << "a smaller size stays in place";

    devplatform::FailAllocation(1);
    EXPECT_EQ(xmlRealloc(text, 4 * bytes), nullptr);
    devplatform::ClearAllocationFault();
    EXPECT_EQ(PooledSize(text), bytes) << "a failed realloc keeps the block";

    text = xmlStrncat(text, BAD_CAST "bcd", 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(PooledSize(text), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), std::string(bytes - 1, 'a') + "bcd");
    xmlFree(text);
}

// Each thread writes its own mark into the blocks it holds: a block handed
// to two threads at once shows another's mark.
TEST_F(NodePoolTest, ThreadsNeverShareABlock) {
    const int kThreads = 8;
    std::atomic<int> clashes{0};
    std::atomic<int> unserved{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &clashes, &unserved] {
            std::vector<uint64_t*> held;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i) {
                    auto* block = static_cast<uint64_t*>(
                        TakePooled(i % 2 ? sizeof(xmlNode) : sizeof(xmlAttr)));
                    if (block == nullptr) {
                        ++unserved;
                        continue;
                    }
                    block[1] = static_cast<uint64_t>(t);
                    held.push_back(block);
                }
                for (uint64_t* block : held) {
                    if (block[1] != static_cast<uint64_t>(t))
                        ++clashes;
                    GivePooled(block);
                }
                held.clear();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(unserved.load(), 0);
}

// Whether a forked child builds a node within the deadline. It answers on a
// pipe: under valgrind its exit status tells of the leak checker's findings
// (the other thread's state, lost in the child).
bool ForkedChildAllocates() {
    int answer[2];
    if (pipe(answer) != 0)
        return false;
    // Nothing buffered is written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "parm");
        const char built = node != nullptr && PooledSize(node) == sizeof(xmlNode);
        _exit(write(answer[1], &built, 1) == 1 ? 0 : 1);
    }
    close(answer[1]);
    pollfd wait = {answer[0], POLLIN, 0};
    char built = 0;
    const bool answered =
        child > 0 && poll(&wait, 1, 10000) == 1 && read(answer[0], &built, 1) == 1;
    close(answer[0]);
    if (child > 0) {
        if (!answered)
            kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return answered && built;
}

// A child forked while another thread works the pools can still build a
// document: the pools are not left locked, nor half changed, in it.
TEST_F(NodePoolTest, AChildForkedWhileAnotherThreadWorksThePoolsCanAllocate) {
    std::atomic<bool> stop{false};
    std::thread churn([&stop] {
        // Yields now and then: valgrind runs one thread at a time.
        for (unsigned i = 0; !stop.load(); ++i) {
            GivePooled(TakePooled(sizeof(xmlNode)));
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    });
    bool allBuilt = true;
    for (int i = 0; i < 100 && allBuilt; ++i)
        allBuilt = ForkedChildAllocates();
    stop.store(true);
    churn.join();
    EXPECT_TRUE(allBuilt) << "a forked child could not allocate a node";
}

} // namespace
