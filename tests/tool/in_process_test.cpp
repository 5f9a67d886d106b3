// The command layer in this process, against the emulator: what each
// command costs in exchanges, that it leaks nothing, and the failures a
// child process cannot be made to meet.
#include "cases.h"
#include "tool_fixture.h"

#include <devplatform/errors.h>
#include <run.h>

#include <cerrno>

namespace {

class InProcessTest : public ToolTest {};

TEST_F(InProcessTest, EachCommandMakesItsExchangesAndLeaksNothing) {
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
        // Both baselines are taken after the store is installed, so they cover only what the
        // command itself does.
        const uint64_t exchanges = devplatform::ExchangeCount();
        const devplatform::LiveCounts live = devplatform::Live();
        const Outcome got = RunInProcess(c.args);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.out, c.out);
        // Only the start of the error text is compared, whatever errIsStart says; BinaryTest
        // compares the whole text where the case asks for it.
        EXPECT_EQ(got.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(devplatform::ExchangeCount() - exchanges, static_cast<uint64_t>(c.exchanges));
        EXPECT_EQ(devplatform::Live(), live) << devplatform::Describe(devplatform::Live());
    }
}

TEST_F(InProcessTest, SetOfTwoValuesSubmitsBothAtOnce) {
    ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
    const Outcome got =
        RunInProcess({"set", "gprs", "Internet", "UserName", "bob", "Domain", "corp"});
    ASSERT_EQ(got.status, 0) << got.err;
    // One exchange loads the document and one submits it. Sending the two values separately would
    // take at least three.
    EXPECT_EQ(devplatform::ExchangeCount(), 2u);
    const std::string submitted = devplatform::LastSubmittedXml();
    EXPECT_NE(submitted.find("value=\"bob\""), std::string::npos) << submitted;
    EXPECT_NE(submitted.find("value=\"corp\""), std::string::npos) << submitted;
    EXPECT_EQ(devplatform::LastChangeSet().size(), 2u);
}

TEST_F(InProcessTest, ConfigurationManagerFailuresNameTheirCode) {
    struct Fault {
        HRESULT hr;
        const char* shown;
        const char* lead;
        int status;
    };
    // A busy store gets its own wording and status 3, so a caller can tell that a retry may help;
    // the others exit with 1. The last code has no known name and is shown as a number alone.
    const Fault faults[] = {
        {E_ACCESSDENIED, "E_ACCESSDENIED, 0x80070005", "ProcessDocument was set to fail", 1},
        {CFGMGR_E_OBJECT_BUSY, "CFGMGR_E_OBJECT_BUSY, 0x80042001",
         "the settings store is busy (another program is changing it); try again", 3},
        {DEVPLATFORM_HR(0x80041234), "0x80041234", "ProcessDocument was set to fail", 1},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.shown);
        ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
        devplatform::FailCfgMethod(devplatform::CfgMethod::ProcessDocument, fault.hr);
        const Outcome got = RunInProcess({"list", "gprs"});
        // Cleared straight after the run, so the fault cannot reach the setup of the next case.
        devplatform::ClearCfgFaults();
        EXPECT_EQ(got.status, fault.status);
        EXPECT_EQ(got.out, "");
        // For the first row this gives: cmquery: ProcessDocument was set to fail (Failed to
        // initialize query document: E_ACCESSDENIED, 0x80070005, in CMQuery::CMQuery).
        EXPECT_EQ(got.err, std::string("cmquery: ") + fault.lead +
                               " (Failed to initialize query document: " + fault.shown +
                               ", in CMQuery::CMQuery)\n");
    }
}

TEST_F(InProcessTest, AFailedSubmissionIsReportedAndChangesNothing) {
    const StoreFile before = ReadStore(Path("store.xml"));
    // A file store is used because the fault strikes the rename that puts the new content in
    // place; the old file must then remain as it was.
    devplatform::FailFileOp(devplatform::FileOp::Rename, EIO);
    const Outcome got =
        RunInProcess({"--store", Path("store.xml"), "set", "gprs", "Internet", "UserName", "bob"});
    devplatform::ClearFileFaults();
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    const std::string start = "cmquery: cannot rename ";
    const std::string end = " (Failed to submit the changes: CFGMGR_E_TRANSACTION_FAILED, "
                            "0x80042008, in CMQuery::SendConfigDocument)\n";
    EXPECT_EQ(got.err.substr(0, start.size()), start) << got.err;
    // The sizes are unsigned, so a shorter text would make the subtraction below wrap around; the
    // assertion stops the test first. The middle of the message is left unchecked.
    ASSERT_GT(got.err.size(), end.size());
    EXPECT_EQ(got.err.substr(got.err.size() - end.size()), end) << got.err;
    EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << "one line";
    EXPECT_TRUE(ReadStore(Path("store.xml")) == before);
}

// Repeats each command with allocation 1 failing, then allocation 2, and so on, until SweepEnd
// reports the end. Every run must either succeed or give a one-line report with status 1, and must
// leave the live counts as they were.
TEST_F(InProcessTest, EveryFailedAllocationEndsInACleanReport) {
    WriteFile(Path("doc.xml"), "<wap-provisioningdoc><characteristic type=\"CM_PPPEntries\">"
                               "<characteristic type=\"New\"><parm name=\"A\" value=\"1\"/>"
                               "</characteristic></characteristic><characteristic-query "
                               "type=\"CM_ProxyEntries\"/></wap-provisioningdoc>");
    const std::vector<std::vector<std::string>> commands = {
        {"set", "gprs", "Internet", "UserName", "bob", "DevSpecificCellular.GPRSInfoAddress", "1"},
        {"show", "gprs"},
        {"clone", "proxy", "Office Proxy", "Copy"},
        {"add", "ppp", "New", "Group.Value", "1", "'A.B'", "2"},
        {"export"},
        {"apply", Path("doc.xml")},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
        // The empty function arms no fault, so this run takes the same route as the later ones and
        // supplies the output they are compared with.
        const Outcome clean = RunUnderFault(args, [] {});
        ASSERT_EQ(clean.status, 0) << clean.err;
        SweepEnd end;
        uint64_t reported = 0;
        // The upper limit only keeps a sweep that never ends from running on; reaching it fails
        // the Reached check after the loop.
        for (uint64_t n = 1; n < 200000 && !end.Reached(); ++n) {
            // A fresh store for each n, since the previous run may have committed its change.
            ASSERT_EQ(devplatform::UseMemoryStore(kToolStore), S_OK);
            std::string before, after;
            ASSERT_EQ(devplatform::ReadStoreXml(&before), S_OK);
            const devplatform::LiveCounts live = devplatform::Live();
            const Outcome got = RunUnderFault(args, [n] { devplatform::FailAllocation(n); });
            const uint64_t failed = devplatform::InjectedFailures();
            ASSERT_EQ(devplatform::Live(), live) << "allocation " << n;
            ASSERT_EQ(devplatform::ReadStoreXml(&after), S_OK);
            // A changed store with a failure status would lead the caller to repeat a change that
            // had already been made. The reverse, success with an unchanged store, is normal for
            // show and export.
            if (after != before) {
                EXPECT_EQ(got.status, 0)
                    << "a committed change reported as failed, allocation " << n << ": " << got.err;
            }
            // Once Saw accepts the failure count, the run is held to the clean result in both
            // status and output.
            if (end.Saw(failed)) {
                EXPECT_EQ(got.status, 0);
                EXPECT_EQ(got.out, clean.out);
                continue;
            }
            // A report that failed after the commit is a warning (checked in
            // the store-safety tests); any other success prints in full.
            if (got.status == 0) {
                if (got.err.find("warning: the change is committed") == std::string::npos) {
                    EXPECT_EQ(got.out, clean.out) << "allocation " << n;
                }
                continue;
            }
            ASSERT_EQ(got.status, 1) << "allocation " << n << ": " << got.err;
            ASSERT_EQ(got.err.rfind("cmquery: ", 0), 0u) << "allocation " << n << ": " << got.err;
            // The first line break must also be the last character, so the report is exactly one
            // line.
            ASSERT_EQ(got.err.find('\n'), got.err.size() - 1) << "one line: " << got.err;
            ++reported;
        }
        EXPECT_TRUE(end.Reached());
        // Guards against a sweep in which no fault ever led to a reported failure, which would
        // prove nothing.
        EXPECT_GT(reported, 0u);
    }
}

} // namespace
