// A setting's text lives in place up to 15 bytes and in a shared block past
// them: every size must read back, and copies must share without one copy's
// end ending the others.
#include "cfgmgr/setting_text.h"
#include "support/leak_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using devplatform::cfgmgr::SettingText;
using devplatform::cfgmgr::SharedTexts;

std::string Letters(size_t size, char first = 'a') {
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += static_cast<char>(first + i % 26);
    return text;
}

class SettingTextTest : public LeakCheckedTest {};

TEST_F(SettingTextTest, EverySizeReadsBackThroughCopiesMovesAndSelfAssignment) {
    for (size_t size : {0, 1, 7, 8, 14, 15, 16, 17, 31, 100}) {
        const std::string text = Letters(size);
        SettingText made(text);
        EXPECT_EQ(made.view(), text) << size;
        EXPECT_EQ(made.size(), size);
        EXPECT_EQ(made.empty(), size == 0);

        SettingText copy(made);
        SettingText assigned;
        assigned = made;
        SettingText moved(std::move(copy));
        EXPECT_TRUE(copy.empty()) << size;
        EXPECT_EQ(moved.view(), text) << size;
        EXPECT_EQ(assigned.view(), text) << size;

        // A view of its own text, shared block or not.
        assigned = assigned.view();
        EXPECT_EQ(assigned.view(), text) << size;
        // And itself, through a second name.
        const SettingText& same = assigned;
        assigned = same;
        EXPECT_EQ(assigned.view(), text) << size;
        SettingText& alias = moved;
        moved = std::move(alias);
        EXPECT_EQ(moved.view(), text) << size;
    }
}

TEST_F(SettingTextTest, CopiesOfALongTextShareOneBlockThatOutlivesTheOriginal) {
    const std::string text = Letters(SettingText::kInPlace + 1);
    auto* original = new SettingText(text);
    SettingText copy(*original);
    SettingText assigned;
    assigned = copy;
    EXPECT_TRUE(copy.SharesWith(*original));
    EXPECT_EQ(copy.data(), original->data());
    delete original;
    EXPECT_EQ(copy.view(), text);
    EXPECT_EQ(assigned.view(), text);

    // Texts that fit in place are never shared.
    SettingText shortText(Letters(SettingText::kInPlace));
    SettingText shortCopy(shortText);
    EXPECT_FALSE(shortCopy.SharesWith(shortText));
    EXPECT_NE(shortCopy.data(), shortText.data());
}

TEST_F(SettingTextTest, OneReadSharesEqualLongTextsAndKeepsDistinctOnesApart) {
    SharedTexts shared;
    const std::string name = "GPRSInfoAccessPointName";
    SettingText first = shared.Make(name);
    SettingText second = shared.Make(std::string(name));
    EXPECT_TRUE(second.SharesWith(first));

    SettingText other = shared.Make(name + "2");
    EXPECT_FALSE(other.SharesWith(first));
    EXPECT_EQ(other.view(), name + "2");

    // However many texts replace the ones the read keeps, those made stay.
    for (char c = 'a'; c <= 'z'; ++c)
        for (size_t size = 16; size < 40; ++size)
            shared.Make(Letters(size, c));
    EXPECT_EQ(first.view(), name);
    EXPECT_EQ(shared.Make("short").view(), "short");
}

} // namespace
