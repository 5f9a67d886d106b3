// Keys and values are compared in words where they are short: a difference
// at any byte of any size must still tell, and case alone never does for
// names.
#include "cfgmgr/settings_tree.h"
#include "support/leak_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using devplatform::cfgmgr::SameName;
using devplatform::cfgmgr::SameText;

// Sizes on both sides of each word the comparison reads, and past them.
const size_t kLongest = 40;

std::string Letters(size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

class NameComparisonTest : public LeakCheckedTest {};

TEST_F(NameComparisonTest, EveryByteOfEverySizeCounts) {
    for (size_t size = 0; size <= kLongest; ++size) {
        const std::string text = Letters(size);
        // Another buffer: the comparison must read the bytes, not the address.
        const std::string same(text.begin(), text.end());
        EXPECT_TRUE(SameText(text, same)) << size;
        EXPECT_TRUE(SameName(text, same)) << size;
        EXPECT_FALSE(SameText(text, text + "x")) << size;
        EXPECT_FALSE(SameName(text + "x", text)) << size;
        for (size_t at = 0; at < size; ++at) {
            std::string other = same;
            other[at] = '0';
            EXPECT_FALSE(SameText(text, other)) << size << " at " << at;
            EXPECT_FALSE(SameName(other, text)) << size << " at " << at;
            other[at] = static_cast<char>(text[at] - 'a' + 'A');
            EXPECT_FALSE(SameText(text, other)) << size << " at " << at;
            EXPECT_TRUE(SameName(other, text)) << size << " at " << at;
        }
    }
}

} // namespace
