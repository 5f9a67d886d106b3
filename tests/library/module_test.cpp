/*
 * Checks the library's entry point, its trace zones, the debug check line, and how its exception
 * type makes and owns narrow text. The entry point tests forget earlier zone tables and attach
 * once before they set a mask, because attaching is what registers the table. The exception tests
 * rely on what() making its text on the first call, so they place allocation faults and copies
 * before or after that call on purpose.
 */
#include "library_fixture.h"

#include <querytext.h>

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <cstring>

namespace {

using ModuleTest = LibraryTest;

// One call of DllMain: access is the answer the platform's access check is made to give, mask the
// zones switched on, and lines the exact output expected.
struct EntryCase {
    DWORD reason;
    HRESULT access;
    ULONG mask;
    BOOL result;
    Lines lines;
};

TEST_F(ModuleTest, DllMainAnswersEachReasonAndRight) {
    const std::u16string denied = u"CMUTILS: Invalid API Permission\r\n";
    // Only an attach with access granted returns TRUE. A refused attach prints its line when bit
    // 0x2 is in the mask, as in 0x7 and 0x2 but not in 0x5 or 0x0. The other reasons return FALSE
    // without printing, whatever the access answer.
    const EntryCase cases[] = {
        {DLL_PROCESS_ATTACH, S_OK, 0x7, TRUE, {}},
        {DLL_PROCESS_ATTACH, S_OK, 0x0, TRUE, {}},
        {DLL_PROCESS_ATTACH, E_ACCESSDENIED, 0x7, FALSE, {denied}},
        {DLL_PROCESS_ATTACH, E_ACCESSDENIED, 0x2, FALSE, {denied}},
        {DLL_PROCESS_ATTACH, E_ACCESSDENIED, 0x5, FALSE, {}},
        {DLL_PROCESS_ATTACH, E_ACCESSDENIED, 0x0, FALSE, {}},
        {DLL_PROCESS_DETACH, S_OK, 0x7, FALSE, {}},
        {DLL_PROCESS_DETACH, E_ACCESSDENIED, 0x7, FALSE, {}},
        {DLL_THREAD_ATTACH, S_OK, 0x7, FALSE, {}},
        {DLL_THREAD_ATTACH, E_ACCESSDENIED, 0x7, FALSE, {}},
        {DLL_THREAD_DETACH, S_OK, 0x7, FALSE, {}},
        {DLL_THREAD_DETACH, E_ACCESSDENIED, 0x7, FALSE, {}},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "reason " << c.reason << " access 0x" << std::hex
                                        << static_cast<uint32_t>(c.access) << " mask 0x" << c.mask);
        devplatform::ForgetZoneTables();
        // A preparatory attach under the default access answer registers the zone table. The call
        // under test comes further down, after the mask and the access answer are set and the
        // capture is restarted.
        ASSERT_TRUE(DllMain(reinterpret_cast<HANDLE>(0x20000), DLL_PROCESS_ATTACH, nullptr));
        SetMask(c.mask);
        devplatform::SetAccessCheckResult(c.access);
        RestartCapture();
        EXPECT_EQ(DllMain(reinterpret_cast<HANDLE>(0x20000), c.reason, nullptr), c.result);
        EXPECT_EQ(Captured(), c.lines);
        // Without this reset, the preparatory attach of the row after a refused one would be
        // refused too and end the test.
        devplatform::ResetAccessCheck();
    }
}

TEST_F(ModuleTest, AttachRegistersTheZoneTableAndStopsThreadCalls) {
    devplatform::ForgetZoneTables();
    HANDLE module = reinterpret_cast<HANDLE>(0x30000);
    ASSERT_TRUE(DllMain(module, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_TRUE(devplatform::ThreadCallsDisabled(static_cast<HMODULE>(module)));
    EXPECT_EQ(U(dpCurSettings.lpszName), u"VEVOROVER.DLL");
    // Only the first three entries are given; the other thirteen are null and stand for zones that
    // must be named "Undefined".
    const char16_t* names[16] = {u"Functions", u"Errors", u"Information"};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(U(dpCurSettings.rglpszZones[i]), names[i] ? names[i] : u"Undefined") << i;

    // The platform's mask change is what the next trace point reads.
    ASSERT_TRUE(devplatform::SetZoneMask(0x4));
    // 0x4 sets bit 2 alone, so the third zone is on and the first one off.
    EXPECT_FALSE(CmZoneOn(ZONEBIT_FUNCTION));
    EXPECT_TRUE(CmZoneOn(ZONEBIT_INFO));
    ULONG mask = 0;
    ASSERT_TRUE(devplatform::GetZoneMask(&mask));
    EXPECT_EQ(mask, 0x4u);
}

TEST_F(ModuleTest, DebugCheckPrintsItsLineWhateverTheMask) {
    SetMask(0);
    ConfigMgrUtil_t util;
    RestartCapture();
    // The null output pointer trips the check, yet the call still returns an error and goes on
    // instead of stopping the program.
    EXPECT_EQ(util.GetCollectionName(CMEntry_GPRS, nullptr), E_INVALIDARG);
    Lines lines = Captured();
    ASSERT_EQ(lines.size(), 1u);
    const std::u16string& line = lines[0];
    EXPECT_EQ(line.rfind(u"Unknown: DEBUGCHK failed in file ", 0), 0u) << Narrow(line);
    // Searched for anywhere in the line, since the path in front of the file name depends on the
    // build.
    EXPECT_NE(line.find(u"simcfgutil.cpp at line "), std::u16string::npos) << Narrow(line);
    EXPECT_EQ(line.substr(line.size() - 3), u" \r\n");
}

TEST_F(ModuleTest, ExceptionCopiesCarryTheSameFiveValues) {
    CSimpleExcept original(E_FAIL, W(u"Failed to add parameter node"), 42, "file.cpp",
                           "CMQuery::ChangeParamValue");
    CSimpleExcept copy(original);
    EXPECT_EQ(copy.m_hr, E_FAIL);
    // Pointers are compared here, not texts: a copy refers to the same message, file and function
    // strings, which must therefore outlive both exceptions.
    EXPECT_EQ(copy.m_pszMessage, original.m_pszMessage);
    EXPECT_EQ(copy.m_nLine, 42);
    EXPECT_EQ(copy.m_pszFile, original.m_pszFile);
    EXPECT_EQ(copy.m_pszFunction, original.m_pszFunction);
    // Each object owns its own narrow text.
    ASSERT_NE(original.what(), nullptr);
    ASSERT_NE(copy.what(), nullptr);
    EXPECT_STREQ(copy.what(), "Failed to add parameter node");
    // If the two shared one narrow buffer, destroying both would free it twice.
    EXPECT_NE(static_cast<const void*>(copy.what()), static_cast<const void*>(original.what()));
    EXPECT_EQ(original.what(), original.what()) << "made once, on first use";

    CSimpleExcept assigned(S_OK, W(u"x"), 1, "a", "b");
    // Calling what() now makes the narrow "x" first. The assignment has to drop that text, or the
    // next call would still return it.
    ASSERT_NE(assigned.what(), nullptr);
    assigned = original;
    EXPECT_STREQ(assigned.what(), "Failed to add parameter node");
    // Handlers often catch std::exception, so the text must also be reachable through the base
    // class.
    const std::exception& base = copy;
    EXPECT_STREQ(base.what(), "Failed to add parameter node");
}

TEST_F(ModuleTest, WhatIsNullWhenItsTextCannotBeMade) {
    SetMask(0);
    CSimpleExcept e(E_FAIL, W(u"XPath clone node"), 1, "f", "g");
    // The exception already exists, so the next allocation is the one what() makes for its narrow
    // text.
    devplatform::FailAllocation(1);
    EXPECT_EQ(e.what(), nullptr);
    EXPECT_EQ(devplatform::InjectedFailures(), 1u);
    // The line appears although the mask is zero, and it ends in "\n\r", in that order.
    EXPECT_EQ(Captured(), Lines{u"Out of memory error in CMUtils WideStrToCStr\n\r"});
    // The null result is not remembered as the text; it stays unmade until a call succeeds.
    EXPECT_STREQ(e.what(), "XPath clone node") << "a later call tries again";
}

// Conversion drops the high byte of each character: U+0141 becomes 0x41, the letter A, and U+00E9
// becomes 0xE9.
TEST_F(ModuleTest, WideStrToCStrKeepsTheLowByte) {
    struct Case {
        std::u16string wide;
        std::string narrow;
    } cases[] = {{u"", ""}, {u"abc", "abc"}, {u"\u0141x", "\x41x"}, {u"\u00e9", "\xe9"}};
    for (const Case& c : cases) {
        HeapPtr<char> narrow(WideStrToCStr(W(c.wide)));
        ASSERT_NE(narrow.get(), nullptr);
        // The extra byte takes in the terminator, so even the empty text has something to compare.
        EXPECT_EQ(std::memcmp(narrow.get(), c.narrow.c_str(), c.narrow.size() + 1), 0)
            << Narrow(c.wide);
    }
}

} // namespace
