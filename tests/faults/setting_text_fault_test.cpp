// A setting's long text takes one block, its copies none, and a failed
// allocation leaves the text it would have replaced.
#include "cfgmgr/setting_text.h"
#include "support/leak_check.h"

#include <devplatform/control.h>

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using devplatform::AllocationsSeen;
using devplatform::cfgmgr::SettingText;

class SettingTextFaultTest : public LeakCheckedTest {};

TEST_F(SettingTextFaultTest, ALongTextTakesOneBlockAndItsCopiesNone) {
    const std::string text(SettingText::kInPlace + 1, 'x');
    const uint64_t before = AllocationsSeen();
    SettingText made(text);
    EXPECT_EQ(AllocationsSeen() - before, 1u);
    SettingText copy(made);
    SettingText assigned;
    assigned = made;
    SettingText shortText(std::string(SettingText::kInPlace, 'y'));
    EXPECT_EQ(AllocationsSeen() - before, 1u);
}

TEST_F(SettingTextFaultTest, AFailedAllocationLeavesTheTextItWouldReplace) {
    const std::string kept = "kept, and longer than fifteen bytes";
    SettingText text(kept);
    SettingText copy(text);
    const std::string other(40, 'z');
    devplatform::FailAllocation(1);
    EXPECT_THROW(text = other, std::bad_alloc);
    EXPECT_EQ(text.view(), kept);
    EXPECT_TRUE(text.SharesWith(copy));
    // A short text takes no allocation.
    devplatform::FailAllocation(1);
    text = "short";
    EXPECT_EQ(text.view(), "short");
    EXPECT_EQ(copy.view(), kept);
}

} // namespace
