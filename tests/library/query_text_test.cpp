#include "library_fixture.h"

#include <querytext.h>

#include <devplatform/control.h>
#include <devplatform/errors.h>

namespace {

using QueryTextTest = LibraryTest;

struct ExpandCase {
    const char* name;
    std::u16string templ;
    std::vector<std::u16string> args;
    HRESULT hr;
    std::u16string text;
};

// Runs ExpandQueryTemplate and checks the text, its zero fill up to the
// measured total, and that a failure leaves no result.
void CheckExpand(const WCHAR* templ, ULONG cch, const Args& args, HRESULT hrExpected,
                 const std::u16string& expected, size_t cchTotal) {
    WCHAR* result = reinterpret_cast<WCHAR*>(0x1);
    HRESULT hr = ExpandQueryTemplate(&result, templ, cch, args);
    HeapPtr<WCHAR> owned(result);
    EXPECT_EQ(hr, hrExpected);
    if (FAILED(hrExpected)) {
        EXPECT_EQ(result, nullptr);
        return;
    }
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(U(result), expected);
    for (size_t i = expected.size(); i <= cchTotal; ++i)
        ASSERT_EQ(result[i], 0) << "position " << i;
}

TEST_F(QueryTextTest, ExpandFillsPlaceholdersInOrder) {
    const ExpandCase cases[] = {
        {"no placeholder, empty list", u"abc", {}, S_OK, u"abc"},
        {"one entry", u"x%sy", {u"1"}, S_OK, u"x1y"},
        {"empty entry", u"x%sy", {u""}, S_OK, u"xy"},
        {"two entries", u"%s%s", {u"a", u"b"}, S_OK, u"ab"},
        {"too few entries", u"%s%s", {u"a"}, E_INVALIDARG, u""},
        {"too many entries", u"abc", {u"a"}, E_INVALIDARG, u""},
        {"final percent", u"100%", {}, S_OK, u"100%"},
        {"double percent", u"%%s", {u"v"}, S_OK, u"%v"},
        {"other conversion", u"%d", {}, S_OK, u"%d"},
        {"upper-case S", u"%S", {}, S_OK, u"%S"},
        {"entry holding a placeholder", u"[%s]", {u"%s"}, S_OK, u"[%s]"},
        {"empty template", u"", {}, S_OK, u""},
        {"text after the last entry", u"a%sb%sc", {u"1", u"22"}, S_OK, u"a1b22c"},
    };
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Args args;
        size_t total = c.templ.size();
        for (const std::u16string& a : c.args) {
            args.push_back(W(a));
            total += a.size();
        }
        CheckExpand(W(c.templ), static_cast<ULONG>(c.templ.size()), args, c.hr, c.text, total);
    }
}

TEST_F(QueryTextTest, ExpandRefusesNullsAndOverlongTexts) {
    std::u16string longest(65535, u'a');
    std::u16string tooLong(65536, u'a');
    const std::u16string placeholder = u"%s";
    CheckExpand(W(placeholder), 2, Args{W(longest)}, S_OK, longest, 65537);
    CheckExpand(W(placeholder), 2, Args{W(tooLong)}, E_INVALIDARG, u"", 0);
    CheckExpand(W(placeholder), 2, Args{nullptr}, E_INVALIDARG, u"", 0);
    CheckExpand(nullptr, 0, Args{}, E_INVALIDARG, u"", 0);
    CheckExpand(W(longest), 65535, Args{}, S_OK, longest, 65535);
    CheckExpand(W(tooLong), 65536, Args{}, E_INVALIDARG, u"", 0);
}

TEST_F(QueryTextTest, RequestBufferHasRoomForTwoMoreCharacters) {
    const std::u16string request =
        u"<wap-provisioningdoc><characteristic-query type=\"%s\" recursive=\"true\" "
        u"/></wap-provisioningdoc>";
    const std::u16string expected =
        u"<wap-provisioningdoc><characteristic-query type=\"CM_ProxyEntries\" "
        u"recursive=\"true\" /></wap-provisioningdoc>";
    CheckExpand(W(request), static_cast<ULONG>(request.size()), Args{W(u"CM_ProxyEntries")}, S_OK,
                expected, expected.size() + 2);
}

TEST_F(QueryTextTest, WideBlocksWhoseByteSizeWouldWrapAreRefusedUnallocated) {
    // Texts are limited to 65,535 characters, so a full template of
    // placeholders stays below 2^31 characters; the guard stands below that.
    uint64_t allocationsBefore = devplatform::AllocationsSeen();
    EXPECT_EQ(AllocWideChars(0x80000000u), nullptr);
    EXPECT_EQ(AllocWideChars(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(devplatform::AllocationsSeen(), allocationsBefore);
    HeapPtr<WCHAR> small(AllocWideChars(3));
    EXPECT_NE(small.get(), nullptr);
}

TEST_F(QueryTextTest, ExpandReportsAFailedAllocation) {
    Args args{W(u"1")};
    WCHAR* result = nullptr;
    // The first allocation is the caller's copy of the list.
    devplatform::FailAllocation(2);
    EXPECT_EQ(ExpandQueryTemplate(&result, W(u"x%s"), 3, args), E_OUTOFMEMORY);
    EXPECT_EQ(devplatform::InjectedFailures(), 1u);
    EXPECT_EQ(result, nullptr);
}

TEST_F(QueryTextTest, XPathLiteralMatchesExactlyItsText) {
    struct Case {
        std::u16string text;
        std::u16string literal;
    } cases[] = {
        {u"Internet", u"\"Internet\""},
        {u"", u"\"\""},
        {u"it's", u"\"it's\""},
        {u"say \"hi\"", u"'say \"hi\"'"},
        {u"a\"b'c", u"concat(\"a\",'\"',\"b'c\")"},
        {u"\"x'", u"concat('\"',\"x'\")"},
        {u"'\"\"'", u"concat(\"'\",'\"','\"',\"'\")"},
    };
    for (const Case& c : cases) {
        HeapPtr<WCHAR> literal;
        ASSERT_EQ(MakeXPathLiteral(W(c.text), literal.out()), S_OK);
        EXPECT_EQ(U(literal.get()), c.literal) << Narrow(c.text);
    }
    WCHAR* none = nullptr;
    EXPECT_EQ(MakeXPathLiteral(nullptr, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

TEST_F(QueryTextTest, XmlEscapeReplacesTheFiveSpecialCharacters) {
    HeapPtr<WCHAR> escaped;
    ASSERT_EQ(EscapeXmlText(W(u"CM_GPRSEntries"), escaped.out()), S_OK);
    EXPECT_EQ(escaped.get(), nullptr) << "nothing to replace, nothing made";
    ASSERT_EQ(EscapeXmlText(W(u"a&b<c>d\"e'f"), escaped.out()), S_OK);
    EXPECT_EQ(U(escaped.get()), u"a&amp;b&lt;c&gt;d&quot;e&apos;f");
    EXPECT_EQ(EscapeXmlText(nullptr, escaped.out()), E_INVALIDARG);
}

} // namespace
