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

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using devplatform::dom::GivePooled;
using devplatform::dom::PooledSize;
using devplatform::dom::TakePooled;

namespace {

// Memory checkers have every block served by the heap.
class NodePoolTest : public LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        if (!devplatform::dom::NodePoolsReserved())
            GTEST_SKIP() << "the node pools are not reserved in this process";
    }
};

TEST_F(NodePoolTest, ServesNodesAndAttributesAndLeavesOtherBlocksToTheHeap) {
    for (size_t bytes : {sizeof(xmlNode), sizeof(xmlAttr)}) {
        void* block = TakePooled(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(PooledSize(block), bytes);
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
// The leak check sees a block a move leaves behind.
TEST_F(NodePoolTest, ReallocMovesABlockOutOnlyToGrowItAndKeepsItsBytes) {
    struct Case {
        const char* name;
        size_t from, to;
        bool inPlace;
        size_t pooledAfter;
    };
    const Case cases[] = {
        {"shrink", sizeof(xmlNode), 8, true, sizeof(xmlNode)},
        {"same size", sizeof(xmlNode), sizeof(xmlNode), true, sizeof(xmlNode)},
        {"an attribute's size grown to a node's", sizeof(xmlAttr), sizeof(xmlNode), false,
         sizeof(xmlNode)},
        {"grown past the pools", sizeof(xmlNode), 4 * sizeof(xmlNode), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* block = static_cast<unsigned char*>(xmlMalloc(c.from));
        ASSERT_EQ(PooledSize(block), c.from);
        for (size_t i = 0; i < c.from; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        auto* moved = static_cast<unsigned char*>(xmlRealloc(block, c.to));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved == block, c.inPlace);
        EXPECT_EQ(PooledSize(moved), c.pooledAfter);
        for (size_t i = 0; i < std::min(c.from, c.to); ++i)
            ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 7)) << i;
        xmlFree(moved);
    }
}

TEST_F(NodePoolTest, ARefusedReallocKeepsThePooledBlock) {
    auto* text = static_cast<xmlChar*>(xmlMalloc(sizeof(xmlNode)));
    ASSERT_NE(text, nullptr);
    std::memset(text, 'a', sizeof(xmlNode) - 1);
    text[sizeof(xmlNode) - 1] = 0;
    devplatform::FailAllocation(1);
    EXPECT_EQ(xmlRealloc(text, 4 * sizeof(xmlNode)), nullptr);
    devplatform::ClearAllocationFault();
    EXPECT_EQ(PooledSize(text), sizeof(xmlNode));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), std::string(sizeof(xmlNode) - 1, 'a'));
    xmlFree(text);
}

// The heap stops a process that frees a block twice; a pool would go on to
// hand out a block still in use.
TEST_F(NodePoolTest, ABlockFreedTwiceStopsTheProcess) {
    ASSERT_EQ(devplatform::Live().pooledBlocks, 0u);
    for (bool anotherLives : {false, true}) {
        SCOPED_TRACE(anotherLives ? "another block lives" : "the only block");
        EXPECT_DEATH(
            {
                // The other stays taken: the child ends at the second free.
                if (anotherLives)
                    TakePooled(sizeof(xmlNode));
                void* block = TakePooled(sizeof(xmlNode));
                GivePooled(block);
                GivePooled(block);
            },
            "node pool: a node freed twice");
    }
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
            std::vector<uintptr_t*> held;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i) {
                    auto* block = static_cast<uintptr_t*>(
                        TakePooled(i % 2 ? sizeof(xmlNode) : sizeof(xmlAttr)));
                    if (block == nullptr) {
                        ++unserved;
                        continue;
                    }
                    block[1] = static_cast<uintptr_t>(t);
                    held.push_back(block);
                }
                for (uintptr_t* block : held) {
                    if (block[1] != static_cast<uintptr_t>(t))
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
