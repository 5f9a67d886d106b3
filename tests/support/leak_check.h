// Base fixture of every suite: the stand-in's state is reset before each
// test, and after it the live heap blocks, BSTRs, COM objects and XML blocks
// must be back where they were, and no allocation fault may be left pending.
#ifndef TESTS_SUPPORT_LEAK_CHECK_H
#define TESTS_SUPPORT_LEAK_CHECK_H

#include <devplatform/control.h>

#include <gtest/gtest.h>

// What callers hold (heap blocks, BSTRs, COM objects), leaving out the
// blocks of the trees behind live documents: those change while a document
// is loaded again or keeps what it compiled to select.
inline devplatform::LiveCounts HeldByCallers() {
    devplatform::LiveCounts counts = devplatform::Live();
    counts.xmlBlocks = 0;
    counts.pooledBlocks = 0;
    return counts;
}

class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override {
        devplatform::ResetAll();
        // Tests read what was submitted.
        devplatform::KeepSubmittedXml(true);
        before_ = devplatform::Live();
    }
    void TearDown() override {
        devplatform::ClearAllocationFault();
        devplatform::LiveCounts after = devplatform::Live();
        EXPECT_EQ(after, before_) << "leaked: before " << devplatform::Describe(before_)
                                  << ", after " << devplatform::Describe(after);
        devplatform::ResetAll();
    }

private:
    devplatform::LiveCounts before_;
};

#endif
