/*
 * Tests the platform's BSTR and VARIANT functions: the memory layout of a string, its handling of
 * null and of oversized counts, and what clearing a variant frees. Most strings go into a Bstr
 * holder that owns them; the counting tests use raw BSTRs and free them by hand, so that the live
 * count can be read between the steps. Allocation counters show whether a size was refused before
 * any memory was asked for.
 */
#include "holders.h"
#include "support/leak_check.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <devplatform/oleauto.h>

#include <cstring>

namespace {

class AutomationTest : public LeakCheckedTest {};

// A BSTR points at its first character, and the four bytes just before it hold the length. They
// are copied out with memcpy, which needs no assumption about alignment or type. The pointer must
// not be null.
uint32_t LengthPrefix(BSTR bstr) {
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(bstr) - sizeof bytes, sizeof bytes);
    return bytes;
}

// Texts with zeros inside are built with an explicit count, since a plain literal would end at the
// first zero. The last row has two visible characters but three code units, because the first
// needs a surrogate pair.
TEST_F(AutomationTest, BstrCarriesItsByteLengthAndKeepsEmbeddedZeros) {
    struct Case {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"empty", std::u16string()},
        {"plain", u"Internet"},
        {"embedded zeros", std::u16string(u"a\0b\0\0c", 6)},
        {"only zeros", std::u16string(3, u'\0')},
        {"beyond the basic plane", u"𝄞€"},
    };
    for (const Case& c : cases) {
        Bstr bstr = Bstr::Adopt(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(c.text.data()),
                                                  static_cast<UINT>(c.text.size())));
        ASSERT_NE(bstr.get(), nullptr) << c.name;
        // The prefix counts bytes without the terminator: 16 for the 8 characters of "Internet",
        // and 6 for three zeros.
        EXPECT_EQ(LengthPrefix(bstr.get()), c.text.size() * 2) << c.name;
        EXPECT_EQ(SysStringLen(bstr.get()), c.text.size()) << c.name;
        // The text is rebuilt from the known length, so zeros inside it take part in the
        // comparison.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bstr.get()), c.text.size()),
                  c.text)
            << c.name;
        EXPECT_EQ(bstr.get()[c.text.size()], 0) << c.name << ": terminator";
    }
}

TEST_F(AutomationTest, BstrFromTerminatedTextAndFromNothing) {
    Bstr copy(WTEXT("abc"));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(SysStringLen(copy.get()), 3u);
    EXPECT_EQ(Text(copy.get()), u"abc");

    // With a count but no source, the result is a string of that length filled with zeros. The
    // loop below goes up to index 3 to include the terminator.
    Bstr zeros = Bstr::Adopt(SysAllocStringLen(nullptr, 3));
    ASSERT_NE(zeros.get(), nullptr);
    EXPECT_EQ(SysStringLen(zeros.get()), 3u);
    for (UINT i = 0; i <= 3; ++i)
        EXPECT_EQ(zeros.get()[i], 0) << i;

    // No text gives a null BSTR and not an empty one. Null then counts as length 0 and may be
    // freed.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST_F(AutomationTest, ABstrWhoseByteCountExceeds32BitsIsRefusedBeforeAllocating) {
    // The largest count whose prefix, text and terminator fit in 32 bits is
    // 0x7FFFFFFC; the rest must be refused on the 32-bit device as well.
    const UINT counts[] = {0x7FFFFFFDu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
    for (UINT cch : counts) {
        const uint64_t allocationsBefore = devplatform::AllocationsSeen();
        // 0x7FFFFFFD characters take 0xFFFFFFFA bytes; with 4 for the prefix and 2 for the
        // terminator the sum is exactly 2^32 and would wrap to 0. One character fewer gives
        // 0xFFFFFFFE, which still fits.
        EXPECT_EQ(SysAllocStringLen(nullptr, cch), nullptr) << std::hex << cch;
        EXPECT_EQ(devplatform::AllocationsSeen(), allocationsBefore) << std::hex << cch;
    }
}

TEST_F(AutomationTest, LiveBstrsAreCounted) {
    // Differences from this starting value are compared, so strings that were already alive do not
    // matter.
    const uint64_t before = devplatform::Live().bstrs;
    BSTR first = SysAllocString(WTEXT("one"));
    BSTR second = SysAllocString(WTEXT("two"));
    EXPECT_EQ(devplatform::Live().bstrs, before + 2);
    SysFreeString(first);
    EXPECT_EQ(devplatform::Live().bstrs, before + 1);
    SysFreeString(second);
    EXPECT_EQ(devplatform::Live().bstrs, before);
}

TEST_F(AutomationTest, VariantClearFreesAHeldBstr) {
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(value.vt, VT_EMPTY);
    // Setting the type and the pointer by hand passes the string to the variant; from here on
    // VariantClear frees it.
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(WTEXT("held"));
    ASSERT_NE(value.bstrVal, nullptr);
    // Read after the string was made, so the count must be one lower once the variant is cleared.
    const uint64_t held = devplatform::Live().bstrs;
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(devplatform::Live().bstrs, held - 1);
    EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST_F(AutomationTest, VariantClearEmptiesEveryKnownTypeAndRefusesOthers) {
    // None of these types owns memory, so clearing only has to set the type back to VT_EMPTY, even
    // with a value stored.
    const VARTYPE known[] = {VT_EMPTY, VT_NULL, VT_I4, VT_BOOL, VT_INT, VT_UINT};
    for (VARTYPE vt : known) {
        VARIANT value;
        VariantInit(&value);
        value.vt = vt;
        value.lVal = 7;
        EXPECT_EQ(VariantClear(&value), S_OK) << vt;
        EXPECT_EQ(value.vt, VT_EMPTY) << vt;
    }
    // Types the function does not handle are refused.
    const VARTYPE unknown[] = {2, 9, 12, 0x2008};
    for (VARTYPE vt : unknown) {
        VARIANT value;
        VariantInit(&value);
        value.vt = vt;
        value.lVal = 7;
        EXPECT_EQ(VariantClear(&value), E_INVALIDARG) << vt;
        // A refused variant is left exactly as it was, type and value, so whatever it holds is
        // still the caller's to release.
        EXPECT_EQ(value.vt, vt) << vt;
        EXPECT_EQ(value.lVal, 7) << vt;
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

} // namespace
