/*
 * Loads real shared modules and follows them from DllMain's attach call to its detach call,
 * including a refusal and a missing file. The debug capture is started before the load, because
 * the attach print happens inside LoadLibraryW, and is compared after the unload to get the full
 * order of calls. The last test runs a separate program, since a refusal at program start ends the
 * process.
 */
#include "holders.h"
#include "support/leak_check.h"

#include <devplatform/errors.h>
#include <devplatform/loader.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

class LoaderTest : public LeakCheckedTest {
protected:
    // A test that stops at a failed ASSERT may leave a module's table registered; it is forgotten
    // here before the base class finishes.
    void TearDown() override {
        devplatform::ForgetZoneTables();
        LeakCheckedTest::TearDown();
    }
};

// Widens one char to one code unit, which is right for ASCII paths alone; UTF-8 bytes above 0x7F
// would come out as wrong characters.
std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

HMODULE Load(const std::string& path) {
    std::u16string wide = Wide(path);
    return LoadLibraryW(reinterpret_cast<const WCHAR*>(wide.c_str()));
}

// The cast keeps null as null, so a missing export can be tested directly. Function must match the
// export's real signature, as nothing checks it.
template <class Function> Function* Find(HMODULE module, const char* name) {
    return reinterpret_cast<Function*>(GetProcAddressA(module, name));
}

TEST_F(LoaderTest, AModuleWhoseDllMainAcceptsLoadsAndRunsItsFrame) {
    devplatform::StartDebugCapture();
    HMODULE module = Load(ACCEPTING_MODULE_PATH);
    ASSERT_NE(module, nullptr) << LoaderLastErrorText();

    auto* attachCount = Find<int()>(module, "AcceptingModuleAttachCount");
    auto* trace = Find<void()>(module, "AcceptingModuleTrace");
    ASSERT_NE(attachCount, nullptr);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(attachCount(), 1);
    EXPECT_EQ(Find<void()>(module, "NoSuchFunction"), nullptr);

    // DllMain got the same handle LoadLibraryW returned.
    EXPECT_TRUE(devplatform::ThreadCallsDisabled(module));
    ULONG mask = 0;
    ASSERT_TRUE(devplatform::GetZoneMask(&mask));
    EXPECT_EQ(mask, 0x1u);

    // A mask change through the surface is seen at the module's next check.
    trace();
    ASSERT_TRUE(devplatform::SetZoneMask(0));
    trace();
    ASSERT_TRUE(devplatform::SetZoneMask(0x1));
    trace();

    // attachCount and trace point into the module and must not be called after this.
    EXPECT_TRUE(FreeLibrary(module));
    std::vector<std::u16string> expected = {u"accepting: attach\r\n", u"accepting: trace\r\n",
                                            u"accepting: trace\r\n", u"accepting: detach\r\n"};
    // Three trace calls leave two trace lines, because the middle one ran with the mask at 0.
    EXPECT_EQ(devplatform::StopDebugCapture(), expected);
    // Unloading forgot what the module registered.
    EXPECT_FALSE(devplatform::GetZoneMask(&mask));
    EXPECT_FALSE(devplatform::ThreadCallsDisabled(module));
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(LoaderTest, AModuleWhoseDllMainRefusesFailsToLoadWithAClearError) {
    devplatform::StartDebugCapture();
    EXPECT_EQ(Load(REFUSING_MODULE_PATH), nullptr);
    EXPECT_EQ(LoaderLastError(), LOADER_E_INIT_REFUSED);
    EXPECT_EQ(std::string(LoaderLastErrorText()),
              std::string(REFUSING_MODULE_PATH) + ": DllMain refused the load");
    // Refused, the module is detached and unloaded again.
    std::vector<std::u16string> expected = {u"refusing: attach\r\n", u"refusing: detach\r\n"};
    EXPECT_EQ(devplatform::StopDebugCapture(), expected);
}

TEST_F(LoaderTest, AMissingModuleIsNotFound) {
    const std::string missing = ::testing::TempDir() + "no-such-module.so";
    EXPECT_EQ(Load(missing), nullptr);
    EXPECT_EQ(LoaderLastError(), LOADER_E_NOT_FOUND);
    EXPECT_NE(std::string(LoaderLastErrorText()).find(missing), std::string::npos);
    // A null name reports the same error code as a missing file.
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(LoaderLastError(), LOADER_E_NOT_FOUND);
}

TEST_F(LoaderTest, AProgramLinkedToARefusingModuleStopsAtStart) {
    // popen reads just the child's standard output, so 2>&1 is needed to bring the refusal message
    // into the pipe.
    const std::string command = std::string(CMUTILS_TEST_EMULATOR " " REFUSED_PROGRAM_PATH " 2>&1");
    std::FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char chunk[256];
    size_t n;
    // Reads to end of file before pclose, so a child still writing does not lose its pipe.
    while ((n = std::fread(chunk, 1, sizeof chunk, child)) > 0)
        output.append(chunk, n);
    int status = pclose(child);
    // The stop has to be an ordinary exit with a non-zero status; death by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    // The match is exact, so a line printed by main would fail it too.
    EXPECT_EQ(output, std::string(REFUSING_MODULE_PATH) +
                          ": DllMain refused the load; the process stops.\n");
}

} // namespace
