/*
 * Tests the bounded length, copy and print functions for wide text, and the plain lstrlenW and
 * lstrcpyW, mostly with tables of cases. Destinations come from Dirty, filled with 'X', and are
 * read back through Terminated, so a missing terminator becomes a test failure and not a read past
 * the end. Sources without a terminator sit in vectors of exact size, where reading too far can be
 * caught. Sizes given to these functions count characters with the terminator included.
 */
#include "holders.h"
#include "support/leak_check.h"

#include <devplatform/errors.h>
#include <devplatform/strsafe.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

class BoundedTextTest : public LeakCheckedTest {};

// Returns a view into the string without copying, so the string must outlive the use of the
// pointer.
const WCHAR* W(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

// A destination filled with 'X' so that a missing terminator shows.
std::vector<WCHAR> Dirty(size_t cch) {
    return std::vector<WCHAR>(cch, 'X');
}

// Looks for the terminator only within the buffer. If there is none it records a failure and
// returns an empty text, so the caller's comparison can still run.
std::u16string Terminated(const std::vector<WCHAR>& buffer) {
    for (size_t i = 0; i < buffer.size(); ++i)
        if (buffer[i] == 0)
            return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), i);
    ADD_FAILURE() << "destination left without a terminator";
    return std::u16string();
}

TEST_F(BoundedTextTest, LengthIsBoundedByTheLimit) {
    const std::u16string longest(65535, u'a');
    const std::u16string tooLong(65536, u'a');
    // The limit includes the terminator: "abc" needs 4 and is refused with 3. A limit above
    // STRSAFE_MAX_CCH is refused even though the text is short, and a null text is an error, not a
    // length of 0.
    struct Case {
        const char* name;
        const WCHAR* text;
        size_t cchMax;
        HRESULT hr;
        size_t length;
    } cases[] = {
        {"65,535 characters within 65,536", W(longest), 65536, S_OK, 65535},
        {"65,536 characters within 65,536", W(tooLong), 65536, E_INVALIDARG, 0},
        {"null text", nullptr, 65536, E_INVALIDARG, 0},
        {"terminator just inside", WTEXT("abc"), 4, S_OK, 3},
        {"terminator just outside", WTEXT("abc"), 3, E_INVALIDARG, 0},
        {"empty text", WTEXT(""), 1, S_OK, 0},
        {"limit of zero", WTEXT("abc"), 0, E_INVALIDARG, 0},
        {"limit at the maximum", WTEXT("abc"), size_t(STRSAFE_MAX_CCH), S_OK, 3},
        {"limit above the maximum", WTEXT("abc"), size_t(STRSAFE_MAX_CCH) + 1, E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        // Starts with a value no row expects, so a failing call must be seen to set the length to
        // 0.
        size_t length = 12345;
        EXPECT_EQ(StringCchLengthW(c.text, c.cchMax, &length), c.hr) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
    }
}

TEST_F(BoundedTextTest, LengthReadsNoFurtherThanTheLimit) {
    // No terminator anywhere: reading past the four characters would be
    // caught by the address sanitizer.
    std::vector<WCHAR> unterminated(4, 'a');
    // Four characters with no zero among them, and a limit of four, must give an error.
    EXPECT_EQ(StringCchLengthW(unterminated.data(), 4, nullptr), E_INVALIDARG);
}

// The remaining count includes the place of the terminator, so "abc" in 10 leaves 7 and an exact
// fit leaves 1, not 0. Text that does not fit is cut to the size less one and terminated, and the
// call still returns an error: "abcd" in 4 leaves "abc".
TEST_F(BoundedTextTest, CopyReportsEndAndRoomAndFailsWhenItDoesNotFit) {
    struct Case {
        const char* name;
        const WCHAR* source;
        size_t cchDest;
        DWORD flags;
        HRESULT hr;
        std::u16string text;
        size_t remaining;
    } cases[] = {
        {"exact fit", WTEXT("abc"), 4, 0, S_OK, u"abc", 1},
        {"room to spare", WTEXT("abc"), 10, 0, S_OK, u"abc", 7},
        {"one character too many", WTEXT("abcd"), 4, 0, STRSAFE_E_INSUFFICIENT_BUFFER, u"abc", 1},
        {"empty into one", WTEXT(""), 1, 0, S_OK, u"", 1},
        {"text into one", WTEXT("a"), 1, 0, STRSAFE_E_INSUFFICIENT_BUFFER, u"", 1},
        {"null source as empty", nullptr, 5, STRSAFE_IGNORE_NULLS, S_OK, u"", 5},
    };
    for (const Case& c : cases) {
        std::vector<WCHAR> dest = Dirty(c.cchDest);
        WCHAR* end = nullptr;
        size_t remaining = 0;
        EXPECT_EQ(StringCchCopyExW(dest.data(), c.cchDest, c.source, &end, &remaining, c.flags),
                  c.hr)
            << c.name;
        EXPECT_EQ(Terminated(dest), c.text) << c.name;
        // The end pointer refers to the terminator, where a further text could be appended, and it
        // is set after a truncated copy as well.
        EXPECT_EQ(end, dest.data() + c.text.size()) << c.name;
        EXPECT_EQ(remaining, c.remaining) << c.name;
    }
}

// Rejected arguments differ from truncation: the destination becomes an empty text, and the end
// pointer is not set. With a size of 0 not even the terminator may be written.
TEST_F(BoundedTextTest, CopyRejectsBadArgumentsLeavingAWritableDestinationTerminated) {
    struct Case {
        const char* name;
        const WCHAR* source;
        size_t cchDest;
        DWORD flags;
        bool terminated;
    } cases[] = {
        {"null source", nullptr, 8, 0, true},
        {"unknown flag", WTEXT("abc"), 8, 0x1, true},
        {"no room at all", WTEXT("abc"), 0, 0, false},
    };
    for (const Case& c : cases) {
        // The vector has 8 characters even in the row that claims 0, so a forbidden write would
        // land in valid memory and show as a changed 'X'.
        std::vector<WCHAR> dest = Dirty(8);
        WCHAR* end = nullptr;
        EXPECT_EQ(StringCchCopyExW(dest.data(), c.cchDest, c.source, &end, nullptr, c.flags),
                  E_INVALIDARG)
            << c.name;
        EXPECT_EQ(dest[0], c.terminated ? 0 : 'X') << c.name;
        EXPECT_EQ(end, nullptr) << c.name;
    }
    // With no destination there is nothing to terminate, so the error is all that can be reported.
    EXPECT_EQ(StringCchCopyExW(nullptr, 8, WTEXT("abc"), nullptr, nullptr, 0), E_INVALIDARG);
}

TEST_F(BoundedTextTest, CopyReadsTheSourceNoFurtherThanTheDestinationNeeds) {
    // There is no terminator, so a copy that first measured the whole source would run off the end
    // of the vector. Four characters are enough to know that the text does not fit in 4.
    std::vector<WCHAR> unterminated(4, 'a');
    std::vector<WCHAR> dest = Dirty(4);
    EXPECT_EQ(StringCchCopyExW(dest.data(), 4, unterminated.data(), nullptr, nullptr, 0),
              STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(Terminated(dest), u"aaa");
}

// Supports %s, %d, %u, %x and %%; others such as %q, %S and a percent at the end are copied as
// written. Output that does not fit is cut at any point, even inside a number: "n=%d" with 12345
// in 5 characters gives "n=12". The smallest int has a row of its own because its magnitude does
// not fit in an int.
TEST_F(BoundedTextTest, PrintFormatsTheConversionsAndCopiesOthersAsWritten) {
    using Print = std::function<HRESULT(WCHAR*, size_t)>;
    struct Case {
        const char* name;
        // Each row wraps its own call, because the number and types of the variable arguments
        // differ from row to row.
        Print print;
        size_t cchDest;
        HRESULT hr;
        std::u16string text;
    } cases[] = {
        {"16-bit %s and %d",
         [](WCHAR* d, size_t n) {
             // The last character of the argument takes two code units, and both must come
             // through.
             return StringCchPrintfW(d, n, WTEXT("%s=%d"), WTEXT("Grüße €𝄞"), -42);
         },
         64, S_OK, u"Grüße €𝄞=-42"},
        {"%u and %x",
         [](WCHAR* d, size_t n) {
             // 4000000000 is larger than INT_MAX, so treating %u as signed would print a negative
             // number.
             return StringCchPrintfW(d, n, WTEXT("%u %x"), 4000000000u, 0xbeefu);
         },
         64, S_OK, u"4000000000 beef"},
        {"smallest %d",
         [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, WTEXT("%d"), INT_MIN); }, 64, S_OK,
         u"-2147483648"},
        {"zero %d has no sign",
         [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, WTEXT("%d"), 0); }, 64, S_OK, u"0"},
        {"%% and others kept",
         [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, WTEXT("100%% %q %S 5%")); }, 64,
         S_OK, u"100% %q %S 5%"},
        {"null %s",
         [](WCHAR* d, size_t n) {
             // The cast gives the argument the pointer type that %s reads from the variable
             // arguments.
             return StringCchPrintfW(d, n, WTEXT("[%s]"), static_cast<const WCHAR*>(nullptr));
         },
         64, S_OK, u"[(null)]"},
        {"argument does not fit",
         [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, WTEXT("%s"), WTEXT("abcdef")); }, 4,
         STRSAFE_E_INSUFFICIENT_BUFFER, u"abc"},
        {"literal does not fit",
         [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, WTEXT("abcdef")); }, 3,
         STRSAFE_E_INSUFFICIENT_BUFFER, u"ab"},
        {"number does not fit",
         [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, WTEXT("n=%d"), 12345); }, 5,
         STRSAFE_E_INSUFFICIENT_BUFFER, u"n=12"},
        {"exact fit", [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, WTEXT("%d"), 123); },
         4, S_OK, u"123"},
        {"null format", [](WCHAR* d, size_t n) { return StringCchPrintfW(d, n, nullptr); }, 8,
         E_INVALIDARG, u""},
    };
    for (const Case& c : cases) {
        std::vector<WCHAR> dest = Dirty(c.cchDest);
        EXPECT_EQ(c.print(dest.data(), c.cchDest), c.hr) << c.name;
        // Checked for failing rows too: a cut text is still terminated, and a null format leaves
        // an empty one.
        EXPECT_EQ(Terminated(dest), c.text) << c.name;
    }
}

TEST_F(BoundedTextTest, PrintRefusesADestinationItCannotUse) {
    std::vector<WCHAR> dest = Dirty(4);
    EXPECT_EQ(StringCchPrintfW(dest.data(), 0, WTEXT("a")), E_INVALIDARG);
    // A size of 0 allows no write at all, so the fill character must still be there.
    EXPECT_EQ(dest[0], 'X');
    EXPECT_EQ(StringCchPrintfW(nullptr, 4, WTEXT("a")), E_INVALIDARG);
}

TEST_F(BoundedTextTest, PlainLengthAndCopy) {
    // Counts 16-bit units, not bytes, so the two letters outside ASCII count as one each.
    EXPECT_EQ(lstrlenW(WTEXT("Grüße")), 5);
    EXPECT_EQ(lstrlenW(WTEXT("")), 0);
    // Unlike StringCchLengthW, the plain function has no way to report an error and gives 0 for
    // null.
    EXPECT_EQ(lstrlenW(nullptr), 0);
    std::vector<WCHAR> dest = Dirty(8);
    // The copy takes no size, so the caller must provide the room; here 8 characters hold the 4
    // needed. It returns the destination, or null when the source is null.
    EXPECT_EQ(lstrcpyW(dest.data(), WTEXT("abc")), dest.data());
    EXPECT_EQ(Terminated(dest), u"abc");
    EXPECT_EQ(lstrcpyW(dest.data(), nullptr), nullptr);
}

} // namespace
