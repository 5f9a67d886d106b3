// Base fixture of every suite: the stand-in's state is reset before each
// test, and after it the live heap blocks, BSTRs and COM objects must be back
// where they were, and no allocation fault may be left pending.
#ifndef TESTS_SUPPORT_LEAK_CHECK_H
#define TESTS_SUPPORT_LEAK_CHECK_H

#include <devplatform/control.h>

#include <gtest/gtest.h>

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
