/*
 * Checks how templates with %s placeholders are turned into query text, and how arguments are
 * written when they go into XML or into an XPath expression. CheckExpand covers the plain
 * expansion with its result code, text and zero fill, while ExpandedAs runs a chosen argument form
 * and returns the text. ShapeOf takes a nested concat() literal apart again, to prove both that no
 * character was lost and that the nesting stays shallow. Limits are tested in pairs, 65,535
 * characters accepted and 65,536 refused.
 */
#include "library_fixture.h"

#include <querytext.h>

#include <algorithm>

#include <devplatform/control.h>
#include <devplatform/errors.h>

namespace {

using QueryTextTest = LibraryTest;

// One expansion. In rows with a failing hr the text is not compared, because no result exists
// then.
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
    // Starts as a pointer that is not null, so a failing call that forgets to clear its output is
    // noticed.
    WCHAR* result = reinterpret_cast<WCHAR*>(0x1);
    HRESULT hr = ExpandQueryTemplate(&result, templ, cch, args);
    // Ownership is taken before the checks, so the buffer is freed on the early returns too.
    HeapPtr<WCHAR> owned(result);
    EXPECT_EQ(hr, hrExpected);
    if (FAILED(hrExpected)) {
        EXPECT_EQ(result, nullptr);
        return;
    }
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(U(result), expected);
    // The buffer is measured with the placeholders still counted. For "x%sy" with "1" the total is
    // 4 + 1 = 5 while the text has 3 characters, so positions 3, 4 and 5 must be zero.
    for (size_t i = expected.size(); i <= cchTotal; ++i)
        ASSERT_EQ(result[i], 0) << "position " << i;
}

TEST_F(QueryTextTest, ExpandFillsPlaceholdersInOrder) {
    // Only a lower-case %s is a placeholder and there is no escape for it: in "%%s" the first
    // percent is copied and the second starts the placeholder, giving "%v". Inserted text is not
    // scanned again, so an entry of "%s" stays as it is. The number of entries must match the
    // placeholders exactly.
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
            // The list holds pointers into the strings of c, which stay alive through the call.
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
    // 2 characters of template and 65,535 of argument make the total of 65,537. The limit is on
    // each text by itself, not on the sum.
    CheckExpand(W(placeholder), 2, Args{W(longest)}, S_OK, longest, 65537);
    CheckExpand(W(placeholder), 2, Args{W(tooLong)}, E_INVALIDARG, u"", 0);
    CheckExpand(W(placeholder), 2, Args{nullptr}, E_INVALIDARG, u"", 0);
    CheckExpand(nullptr, 0, Args{}, E_INVALIDARG, u"", 0);
    // The template has the same limit as an argument: one character more and it is refused as
    // well.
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
    // The name replaces the two characters of "%s", but the buffer was measured with them, which
    // leaves two zeros beyond the usual terminator.
    CheckExpand(W(request), static_cast<ULONG>(request.size()), Args{W(u"CM_ProxyEntries")}, S_OK,
                expected, expected.size() + 2);
}

TEST_F(QueryTextTest, WideBlocksWhoseByteSizeWouldWrapAreRefusedUnallocated) {
    // Texts are limited to 65,535 characters, so a full template of
    // placeholders stays below 2^31 characters; the guard stands below that.
    uint64_t allocationsBefore = devplatform::AllocationsSeen();
    // At two bytes a character this is 2^32 bytes, which would wrap to 0 in 32 bits and lead to a
    // tiny block. The unchanged allocation count shows that the size is refused before the
    // allocator is asked.
    EXPECT_EQ(AllocWideChars(0x80000000u), nullptr);
    EXPECT_EQ(AllocWideChars(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(devplatform::AllocationsSeen(), allocationsBefore);
    HeapPtr<WCHAR> small(AllocWideChars(3));
    EXPECT_NE(small.get(), nullptr);
}

TEST_F(QueryTextTest, ExpandReportsAFailedAllocation) {
    // The list is built before the fault is armed, so its own allocation cannot be the one that
    // fails.
    Args args{W(u"1")};
    WCHAR* result = nullptr;
    // The first allocation is the caller's copy of the list.
    devplatform::FailAllocation(2);
    EXPECT_EQ(ExpandQueryTemplate(&result, W(u"x%s"), 3, args), E_OUTOFMEMORY);
    EXPECT_EQ(devplatform::InjectedFailures(), 1u);
    EXPECT_EQ(result, nullptr);
}

// The brackets around the placeholder show exactly where the written argument starts and ends. A
// failed expansion gives an empty string, which no successful one can, since the brackets are
// always there.
std::u16string ExpandedAs(ArgumentForm form, const std::u16string& text) {
    HeapPtr<WCHAR> expanded;
    EXPECT_EQ(ExpandTemplateAs(form, expanded.out(), W(u"[%s]"), 4, Args{W(text)}), S_OK);
    return expanded.get() != nullptr ? U(expanded.get()) : u"";
}

// XPath 1.0 has no escape inside a literal. Text without double quotes goes into double quotes,
// text with only double quotes into single quotes, and text with both is cut into pieces for
// concat(). For a"b'c the pieces are a, then the double quote alone, then b'c.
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
        {u"'\"\"'", u"concat(\"'\",'\"\"',\"'\")"},
        {u"%s", u"\"%s\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandedAs(ArgumentXPathLiteral, c.text), u"[" + c.literal + u"]")
            << Narrow(c.text);
}

// The pieces of a concat() literal put together, with the deepest nesting
// and the most arguments of one call; the walk fails the test on anything
// but quoted pieces, commas and calls.
struct LiteralShape {
    std::u16string text;
    size_t depth = 0;
    size_t arity = 0;
};

// Walks the literal once, keeping a stack with one argument count for each call still open. The
// size of that stack is the current depth, and the quoted pieces are joined in order to rebuild
// the original text.
LiteralShape ShapeOf(const std::u16string& literal) {
    LiteralShape shape;
    const std::u16string call = u"concat(";
    std::vector<size_t> args; // arguments seen by each open call
    for (size_t i = 0; i < literal.size();) {
        if (literal.compare(i, call.size(), call) == 0) {
            // A nested call is itself one argument of the call around it.
            if (!args.empty())
                ++args.back();
            args.push_back(0);
            shape.depth = std::max(shape.depth, args.size());
            i += call.size();
        } else if (literal[i] == u'"' || literal[i] == u'\'') {
            // A piece ends at the next quote of the kind that opened it; the other kind is plain
            // text inside.
            size_t end = literal.find(literal[i], i + 1);
            EXPECT_NE(end, std::u16string::npos);
            // Going on with npos would wrap the position back to 0 and walk the same text for
            // ever.
            if (end == std::u16string::npos)
                return shape;
            shape.text += literal.substr(i + 1, end - i - 1);
            if (!args.empty())
                ++args.back();
            i = end + 1;
        } else if (literal[i] == u')' && !args.empty()) {
            EXPECT_GE(args.back(), 2u) << "concat() takes two arguments or more";
            // The count is final only when the call closes, so the largest arity is updated here.
            shape.arity = std::max(shape.arity, args.back());
            args.pop_back();
            ++i;
        } else {
            EXPECT_EQ(literal[i], u',') << "at " << i;
            // Moves on even after a mismatch, so a malformed literal fails the test but cannot
            // hang it.
            ++i;
        }
    }
    EXPECT_TRUE(args.empty()) << "every call closed";
    return shape;
}

// Runs of one quote kind each make a piece: "'" repeated n times makes n
// pieces; a text of the length limit stays three calls deep.
TEST_F(QueryTextTest, BothQuoteLiteralsNestAFewDozenPiecesPerCall) {
    // The expected depths follow from at most 64 arguments a call: one level holds 64 pieces, two
    // hold 64 * 64 = 4,096, and three hold 262,144, more than the 65,535 a text can give. One
    // piece above a level's capacity adds a level.
    struct Case {
        size_t pieces;
        size_t depth;
    } cases[] = {{2, 1}, {64, 1}, {65, 2}, {4096, 2}, {4097, 3}, {65535, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces);
        std::u16string text;
        // Alternating quotes prevent neighbours from joining, so each character becomes a piece of
        // its own.
        for (size_t i = 0; i < c.pieces; ++i)
            text += i % 2 == 0 ? u'"' : u'\'';
        const std::u16string literal = ExpandedAs(ArgumentXPathLiteral, text);
        // Keeps size() - 2 below from wrapping if the expansion failed and returned nothing.
        ASSERT_GE(literal.size(), 2u);
        LiteralShape shape = ShapeOf(literal.substr(1, literal.size() - 2));
        // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of up to 65,535
        // characters.
        EXPECT_TRUE(shape.text == text);
        EXPECT_EQ(shape.depth, c.depth);
        EXPECT_LE(shape.arity, 64u);
    }
}

TEST_F(QueryTextTest, TheLimitIsOnTheArgumentAsGivenNotOnItsForm) {
    // Escaping makes five characters of each ampersand, 327,675 in all, and the expansion must
    // still succeed because the argument as given is within the limit.
    const std::u16string ampersands(65535, u'&');
    std::u16string escaped;
    for (size_t i = 0; i < ampersands.size(); ++i)
        escaped += u"&amp;";
    EXPECT_TRUE(ExpandedAs(ArgumentXmlEscaped, ampersands) == u"[" + escaped + u"]");
    EXPECT_EQ(ExpandedAs(ArgumentXmlEscaped, u"a&b<c>d\"e'f"),
              u"[a&amp;b&lt;c&gt;d&quot;e&apos;f]");
    // XML parsers turn a bare tab or line break in an attribute value into a space; written as
    // character references they survive.
    EXPECT_EQ(ExpandedAs(ArgumentXmlEscaped, u"a\tb\r\nc"), u"[a&#9;b&#13;&#10;c]");

    const std::u16string tooLong(65536, u'&');
    const ArgumentForm forms[] = {ArgumentAsWritten, ArgumentXmlEscaped, ArgumentXPathLiteral};
    // Each form must apply the limit and the null check to the argument as given, before it writes
    // anything.
    for (ArgumentForm form : forms) {
        SCOPED_TRACE(form);
        WCHAR* result = nullptr;
        EXPECT_EQ(ExpandTemplateAs(form, &result, W(u"%s"), 2, Args{W(tooLong)}), E_INVALIDARG);
        EXPECT_EQ(ExpandTemplateAs(form, &result, W(u"%s"), 2, Args{nullptr}), E_INVALIDARG);
        EXPECT_EQ(result, nullptr);
    }
    HeapPtr<WCHAR> literal;
    // The shorter call takes a single text and writes it as an XPath literal, with the same
    // concat() rule and, below, the same limit and null check.
    EXPECT_EQ(ExpandWithLiteral(literal.out(), W(u"@n=%s"), W(u"a\"'")), S_OK);
    EXPECT_EQ(U(literal.get()), u"@n=concat(\"a\",'\"',\"'\")");
    WCHAR* none = nullptr;
    EXPECT_EQ(ExpandWithLiteral(&none, W(u"@n=%s"), W(tooLong)), E_INVALIDARG);
    EXPECT_EQ(ExpandWithLiteral(&none, W(u"@n=%s"), nullptr), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

} // namespace
