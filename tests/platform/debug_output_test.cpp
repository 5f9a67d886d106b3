/*
 * Checks where debug prints go, how the debug zone mask is registered and overridden, and how
 * access checks and thread-notification records answer. EnvSetting picks the behaviour through
 * environment variables and restores them when its scope ends, so its scope must cover the calls
 * under test. Prints are observed in three ways: through StderrCapture, by reading the destination
 * file back, and through the in-process capture, which keeps UTF-16 text. Zone tables, captures
 * and access results are process-wide state, so the tests put them back before they finish.
 */
#include "holders.h"
#include "stderr_capture.h"
#include "support/leak_check.h"

#include <devplatform/cellcore.h>
#include <devplatform/dbgzones.h>
#include <devplatform/errors.h>
#include <devplatform/loader.h>

#include <fstream>
#include <sstream>

namespace {

class DebugOutputTest : public LeakCheckedTest {};

// Binary mode keeps \r\n and \n\r as written, which the comparisons depend on. A file that cannot
// be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(DebugOutputTest, NothingIsWrittenWithoutADestination) {
    // A null value unsets the variable, so a destination set in the environment of the test run
    // cannot change the result.
    EnvSetting destination("CMUTILS_DEBUG_OUTPUT", nullptr);
    StderrCapture err;
    NKDbgPrintfW(WTEXT("unseen %d\r\n"), 1);
    EXPECT_EQ(err.Finish(), "");
}

TEST_F(DebugOutputTest, StderrGetsEachPrintAsUtf8ExactlyAsFormatted) {
    EnvSetting destination("CMUTILS_DEBUG_OUTPUT", "stderr");
    StderrCapture err;
    NKDbgPrintfW(WTEXT("Grüße %s\r\n"), WTEXT("€𝄞"));
    NKDbgPrintfW(WTEXT("n=%d\n\r"), 7);
    // 0xD800 is a high surrogate with no low one after it. It has no UTF-8 form, so U+FFFD is
    // expected in its place, the bytes EF BF BD, with the brackets around it intact.
    const WCHAR lone[] = {'[', 0xD800, ']', 0};
    NKDbgPrintfW(lone);
    EXPECT_EQ(err.Finish(), "Grüße €𝄞\r\nn=7\n\r[\xEF\xBF\xBD]");
}

// A name holding a line break or an escape sequence must neither split a
// line nor reach a terminal; the capture keeps the print as it was.
TEST_F(DebugOutputTest, ControlCharactersInsideAPrintAreEscaped) {
    const std::string path = ::testing::TempDir() + "cmutils-debug-controls.txt";
    // File output is appended, so text left by an earlier run would otherwise come first and break
    // the exact match.
    std::remove(path.c_str());
    const WCHAR name[] = {0x1B, '[', '3', '1', 'm', '\n', '\r', 0x7F, 0x9B, 0xA0, 0};
    // Controls inside the name are escaped, 0x7F and 0x9B included, while 0xA0 lies just past the
    // control range and comes out as plain UTF-8, C2 A0. The closing \n\r belongs to the end of
    // the print and stays raw.
    const std::string shown = "x=\\x1B[31m\\x0A\\x0D\\x7F\\x9B\xC2\xA0;\n\r";
    for (const char* destination : {"stderr", path.c_str()}) {
        SCOPED_TRACE(destination);
        EnvSetting setting("CMUTILS_DEBUG_OUTPUT", destination);
        StderrCapture err;
        // Capture runs beside the chosen destination: the one print has to arrive in both, escaped
        // there and unescaped here.
        devplatform::StartDebugCapture();
        NKDbgPrintfW(WTEXT("x=%s;\n\r"), name);
        const std::vector<std::u16string> captured = devplatform::StopDebugCapture();
        ASSERT_EQ(captured.size(), 1u);
        // 2 characters for "x=", 10 from the name and 3 for ";\n\r" make 15, so nothing was
        // escaped in the captured copy.
        EXPECT_EQ(captured[0].size(), 15u);
        EXPECT_EQ(std::string(destination) == "stderr" ? err.Finish() : ReadFile(path), shown);
    }
    std::remove(path.c_str());
}

TEST_F(DebugOutputTest, AFileDestinationIsAppendedTo) {
    const std::string path = ::testing::TempDir() + "cmutils-debug-output.txt";
    {
        // Truncating drops leftovers from an earlier run, and closing the stream at the end of the
        // block puts "earlier" on disk before the first print is appended.
        std::ofstream earlier(path, std::ios::binary | std::ios::trunc);
        earlier << "earlier\n";
    }
    {
        EnvSetting destination("CMUTILS_DEBUG_OUTPUT", path.c_str());
        NKDbgPrintfW(WTEXT("first %s\r\n"), WTEXT("ü"));
        NKDbgPrintfW(WTEXT("second\n\r"));
    }
    EXPECT_EQ(ReadFile(path), "earlier\nfirst ü\r\nsecond\n\r");
    std::remove(path.c_str());
}

TEST_F(DebugOutputTest, AnUnwritableFileIsReportedOnStderr) {
    EnvSetting destination("CMUTILS_DEBUG_OUTPUT", "/nonexistent-dir/debug.txt");
    StderrCapture err;
    NKDbgPrintfW(WTEXT("lost\r\n"));
    // Looks just for the path, leaving the wording of the message free to change.
    EXPECT_NE(err.Finish().find("/nonexistent-dir/debug.txt"), std::string::npos);
}

TEST_F(DebugOutputTest, CaptureKeepsOneEntryPerPrintExactly) {
    devplatform::StartDebugCapture();
    NKDbgPrintfW(WTEXT("CMUTILS: Invalid API Permission\r\n"));
    NKDbgPrintfW(WTEXT("query: %s\n\r"), WTEXT("/wap-provisioningdoc"));
    // Looking at the captured lines does not end the capture; the two prints that follow still
    // join the same list.
    EXPECT_EQ(devplatform::CapturedDebugLines().size(), 2u);
    NKDbgPrintfW(WTEXT("%s: line %d %u%%"), WTEXT("Grüße 𝄞"), -3, 5u);
    // An empty print still counts as one entry, so four prints give four strings.
    NKDbgPrintfW(WTEXT(""));
    std::vector<std::u16string> lines = devplatform::StopDebugCapture();
    std::vector<std::u16string> expected = {u"CMUTILS: Invalid API Permission\r\n",
                                            u"query: /wap-provisioningdoc\n\r",
                                            u"Grüße 𝄞: line -3 5%", u""};
    EXPECT_EQ(lines, expected);

    // Once stopped, a capture keeps no further prints, and a new one starts empty instead of
    // carrying over old lines.
    NKDbgPrintfW(WTEXT("after the capture\r\n"));
    EXPECT_TRUE(devplatform::CapturedDebugLines().empty());
    devplatform::StartDebugCapture();
    EXPECT_TRUE(devplatform::StopDebugCapture().empty());
}

// Tables registered here live on the test's stack: forget them after.
class ZoneTableTest : public LeakCheckedTest {
protected:
    void TearDown() override {
        devplatform::ForgetZoneTables();
        LeakCheckedTest::TearDown();
    }
    // Used purely as a non-null handle. first_ is declared later and is not yet initialised at
    // this point, which does not matter because its address is taken without reading it.
    HMODULE module_ = reinterpret_cast<HMODULE>(&first_);
    DBGPARAM first_ = {{'f', 'i', 'r', 's', 't'}, {{'E', 'r', 'r', 'o', 'r', 's'}}, 0x7};
    DBGPARAM second_ = {{'s', 'e', 'c', 'o', 'n', 'd'}, {}, 0x3};
};

TEST_F(ZoneTableTest, TheControlSurfaceChangesTheRegisteredTable) {
    // With an override in the environment, registration would replace the mask 0x7 that the checks
    // below expect.
    EnvSetting noOverride("CMUTILS_ZONE_MASK", nullptr);
    ULONG mask = 0;
    // With no table registered there is nothing to read or change, so both calls report failure.
    EXPECT_FALSE(devplatform::GetZoneMask(&mask));
    EXPECT_FALSE(devplatform::SetZoneMask(0x1));

    ASSERT_TRUE(RegisterDbgZones(module_, &first_));
    ASSERT_TRUE(devplatform::GetZoneMask(&mask));
    EXPECT_EQ(mask, 0x7u);
    // The new mask lands in the caller's own DBGPARAM, not in a copy, which is how a module
    // testing ulZoneMask comes to see it.
    EXPECT_TRUE(devplatform::SetZoneMask(0x10));
    EXPECT_EQ(first_.ulZoneMask, 0x10u);

    // The most recently registered table is the one the surface reaches.
    ASSERT_TRUE(RegisterDbgZones(module_, &second_));
    EXPECT_TRUE(devplatform::SetZoneMask(0x20));
    EXPECT_EQ(second_.ulZoneMask, 0x20u);
    EXPECT_EQ(first_.ulZoneMask, 0x10u);
    // Registering first_ again makes it the current table once more, with the 0x10 set earlier and
    // not its initial 0x7.
    ASSERT_TRUE(RegisterDbgZones(module_, &first_));
    EXPECT_TRUE(devplatform::GetZoneMask(&mask));
    EXPECT_EQ(mask, 0x10u);

    devplatform::ForgetZoneTables();
    EXPECT_FALSE(devplatform::GetZoneMask(&mask));
    EXPECT_FALSE(RegisterDbgZones(module_, nullptr));
}

TEST_F(ZoneTableTest, ASettingOverridesTheMaskAtRegistration) {
    // The whole string has to parse as decimal or 0x-prefixed hex and fit 32 bits: "12" gives
    // twelve, and 4294967296 is one more than 0xFFFFFFFF. Unset and empty both mean no override. A
    // malformed setting makes registration return FALSE, yet the table's own 0x7 stays readable.
    struct Case {
        const char* setting;
        BOOL registered;
        ULONG mask;
    } cases[] = {
        {nullptr, TRUE, 0x7},
        {"", TRUE, 0x7},
        {"0x10", TRUE, 0x10},
        {"0XfF", TRUE, 0xFF},
        {"12", TRUE, 12},
        {"0", TRUE, 0},
        {"0xFFFFFFFF", TRUE, 0xFFFFFFFF},
        {"junk", FALSE, 0x7},
        {"0x", FALSE, 0x7},
        {"-1", FALSE, 0x7},
        {" 5", FALSE, 0x7},
        {"4294967296", FALSE, 0x7},
        {"0x1g", FALSE, 0x7},
    };
    for (const Case& c : cases) {
        EnvSetting setting("CMUTILS_ZONE_MASK", c.setting);
        // Registration writes an accepted override into the table, so without this reset a row
        // such as "0x10" would leave its mask for the next one.
        first_.ulZoneMask = 0x7;
        EXPECT_EQ(RegisterDbgZones(module_, &first_), c.registered) << c.setting;
        ULONG mask = 0;
        EXPECT_TRUE(devplatform::GetZoneMask(&mask)) << c.setting;
        EXPECT_EQ(mask, c.mask) << c.setting;
    }
}

class ModuleFrameTest : public LeakCheckedTest {};

TEST_F(ModuleFrameTest, AccessIsGrantedUnlessASettingOrTheSurfaceDenies) {
    // Unset, empty and "0" grant access; "yes" shows that denial does not hinge on the value being
    // exactly "1".
    struct Case {
        const char* setting;
        HRESULT hr;
    } cases[] = {
        {nullptr, S_OK}, {"", S_OK}, {"0", S_OK}, {"1", E_ACCESSDENIED}, {"yes", E_ACCESSDENIED},
    };
    for (const Case& c : cases) {
        EnvSetting setting("CMUTILS_DENY_ACCESS", c.setting);
        EXPECT_EQ(CellcoreCheckApiAccess(WTEXT("CMUTILS"), WTEXT("DllMain"), 1), c.hr)
            << (c.setting ? c.setting : "(unset)");
    }
    EnvSetting denied("CMUTILS_DENY_ACCESS", "1");
    // A result set through the surface wins over the environment in both directions: S_OK although
    // the setting denies, then E_FAIL instead of E_ACCESSDENIED. Resetting hands the decision back
    // to the setting.
    devplatform::SetAccessCheckResult(S_OK);
    EXPECT_EQ(CellcoreCheckApiAccess(WTEXT("CMUTILS"), WTEXT("DllMain"), 1), S_OK);
    devplatform::SetAccessCheckResult(E_FAIL);
    EXPECT_EQ(CellcoreCheckApiAccess(WTEXT("CMUTILS"), WTEXT("DllMain"), 1), E_FAIL);
    devplatform::ResetAccessCheck();
    EXPECT_EQ(CellcoreCheckApiAccess(WTEXT("CMUTILS"), WTEXT("DllMain"), 1), E_ACCESSDENIED);
}

TEST_F(ModuleFrameTest, TurningThreadNotificationsOffIsRecordedPerModule) {
    int first = 0;
    int second = 0;
    // The addresses of two locals serve as two distinct handles; no module is loaded.
    HMODULE module = &first;
    EXPECT_FALSE(devplatform::ThreadCallsDisabled(module));
    EXPECT_TRUE(DisableThreadLibraryCalls(module));
    EXPECT_TRUE(devplatform::ThreadCallsDisabled(module));
    EXPECT_FALSE(devplatform::ThreadCallsDisabled(&second));
    EXPECT_FALSE(DisableThreadLibraryCalls(nullptr));
    // Detaching drops the record, so a later module given the same handle value would not inherit
    // it.
    LoaderModuleDetaching(module);
    EXPECT_FALSE(devplatform::ThreadCallsDisabled(module));
}

} // namespace
