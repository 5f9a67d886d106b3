// The settings store as a file: where it lives, how it is made, written and
// refused, and what each failing file operation leaves behind.
#include "cfgmgr_fixture.h"
#include "store_documents.h"

#include "cfgmgr/emulator_state.h"
#include "platform/holders.h"
#include "support/stray_files.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using cfgtest::FileExists;
using cfgtest::FileMode;
using cfgtest::ReadFile;
using cfgtest::Submit;
using cfgtest::WriteFile;

using cfgtest::kProxyChange;
using cfgtest::kProxyQuery;
// Runs exchanges against a store kept as a real file in a temporary folder, then looks at the file
// itself: its bytes, mode, inode and any strays beside it. The fixture only chooses the path; a
// test either seeds the file or lets the first exchange make it. The tests go through creation,
// changes that do and do not alter anything, stores that must be refused, injected failures of
// file operations, and the waits for the process's turn and the store's lock. In the failing cases
// the file must keep its old bytes.
const char kNoChange[] = "<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">"
                         "<characteristic type=\"Work Proxy\"><parm name=\"Proxy\" "
                         "value=\"proxy.example.org:8080\"/></characteristic>"
                         "</characteristic></wap-provisioningdoc>";
// The sample's proxy, laid out by hand: the store keeps such a file as it is.
const char kHandWritten[] = "<?xml version=\"1.0\"?>\n<!-- my device -->\n<wap-provisioningdoc>"
                            "<characteristic type=\"CM_ProxyEntries\">\n\t<characteristic "
                            "type='Work Proxy'><parm name='Proxy' value='proxy.example.org:8080'/>"
                            "</characteristic></characteristic></wap-provisioningdoc>\n";

class StoreFileTest : public LeakCheckedTest {
protected:
    // Only the path is chosen here. Neither the file nor the two folders above it exist yet, which
    // the creation and dry run tests depend on.
    void SetUp() override {
        LeakCheckedTest::SetUp();
        store_ = folder_ / "state/connmgrutils/store.xml";
        ASSERT_EQ(devplatform::UseFileStore(store_), S_OK);
    }
    // Makes the folders as well as the file, so it can run once in a test: a second mkdir would
    // fail because the folder exists. Later contents go in through WriteFile.
    void Seed(const std::string& text) {
        ASSERT_EQ(mkdir((folder_ / "state").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder_ / "state/connmgrutils").c_str(), 0700), 0);
        WriteFile(store_, text);
    }

    // Tells the first use of a missing store which sample to start from.
    EnvSetting sample_{"CMUTILS_SAMPLE_DEVICE", CMUTILS_SAMPLE_DEVICE_SOURCE};
    cfgtest::TempFolder folder_;
    std::string store_;
};

TEST_F(StoreFileTest, FirstUseMakesAnOwnerOnlyStoreFromTheSample) {
    ASSERT_EQ(Submit(kProxyQuery).hr, S_OK) << devplatform::LastCfgError();
    // The flag speaks of the latest exchange: true after the one that made the file, false again
    // after the next.
    EXPECT_TRUE(devplatform::StoreWasCreated());
    EXPECT_EQ(ReadFile(store_), cfgtest::SampleDeviceText());
    EXPECT_EQ(FileMode(store_), 0600u);
    EXPECT_EQ(FileMode(folder_ / "state"), 0700u);
    EXPECT_EQ(FileMode(folder_ / "state/connmgrutils"), 0700u);
    ASSERT_EQ(Submit(kProxyQuery).hr, S_OK);
    EXPECT_FALSE(devplatform::StoreWasCreated());
}

TEST_F(StoreFileTest, DryRunReadsTheSampleWithoutMakingTheStore) {
    devplatform::SetDryRun(true);
    ASSERT_EQ(Submit(kProxyChange).hr, S_OK) << devplatform::LastCfgError();
    // The change is still worked out in full against the sample's settings; only the writing is
    // left out.
    EXPECT_EQ(devplatform::LastChangeSet().size(), 1u);
    EXPECT_FALSE(FileExists(store_));
}

TEST_F(StoreFileTest, ExchangesThatChangeNothingLeaveTheFileAlone) {
    Seed(kHandWritten);
    struct stat before;
    ASSERT_EQ(stat(store_.c_str(), &before), 0);
    cfgtest::Outcome answer = Submit(kProxyQuery);
    ASSERT_EQ(answer.hr, S_OK);
    // The answer to a query is itself a valid submission, and sending it back must change nothing,
    // just like a parm set to the value it already has.
    for (const std::string& submission : {std::string(kNoChange), answer.document})
        ASSERT_EQ(Submit(submission).hr, S_OK) << submission;
    struct stat after;
    ASSERT_EQ(stat(store_.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(store_), kHandWritten);
    // A change puts a new file in the old one's place, so an equal inode shows that there was no
    // rewrite, even one with the same bytes.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(StoreFileTest, AChangeReplacesTheFileKeepingItsModeAndGroup) {
    Seed(kHandWritten);
    for (unsigned mode : {0600u, 0640u, 0644u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(store_.c_str(), mode), 0);
        // The round before left the new proxy in the file; without this reset the same submission
        // would change nothing and no write would be tested.
        WriteFile(store_, kHandWritten);
        ASSERT_EQ(Submit(kProxyChange).hr, S_OK) << devplatform::LastCfgError();
        EXPECT_EQ(FileMode(store_), mode);
        EXPECT_EQ(StrayFiles(store_), "");
        // Shows that the change was really written, so the mode checked above is that of the new
        // file.
        EXPECT_NE(ReadFile(store_).find("proxy2.example.org:3128"), std::string::npos);
        // Written in the canonical layout, which reads back as the same bytes.
        EXPECT_EQ(cfgtest::Canonical(ReadFile(store_)), ReadFile(store_));
    }
}

TEST_F(StoreFileTest, TheFileIsReadAfreshAtEveryExchange) {
    Seed(kHandWritten);
    ASSERT_EQ(Submit(kProxyQuery).hr, S_OK);
    std::string edited = kHandWritten;
    // The new port is as long as the old one, so the file keeps its size and a reader that only
    // compared sizes would miss the edit.
    edited.replace(edited.find("8080"), 4, "9090");
    WriteFile(store_, edited);
    cfgtest::Outcome answer = Submit(kProxyQuery);
    ASSERT_EQ(answer.hr, S_OK);
    EXPECT_NE(answer.document.find("proxy.example.org:9090"), std::string::npos);
}

// A billion laughs: the store is read without substituting entities, and
// libxml2's own check stops the expansion.
std::string EntityBomb() {
    std::string text = "<!DOCTYPE wap-provisioningdoc [<!ENTITY l0 \"lol\">";
    // Each level refers ten times to the one below, so l1 stands for 10 copies of lol and l9 for a
    // billion, about 3 GB of text from a document of well under a kilobyte.
    for (int i = 1; i <= 9; ++i) {
        text += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            text += "&l" + std::to_string(i - 1) + ";";
        text += "\">";
    }
    return text + "]><wap-provisioningdoc><characteristic type=\"&l9;\">&l9;</characteristic>"
                  "</wap-provisioningdoc>";
}

// Characteristics nested `depth` levels below the root.
std::string Nested(size_t depth) {
    // Levels are named from the outside in, starting at L0. Nested(65) ends in L64, so the element
    // reported for holding too deep a level is L63, the 64th.
    std::string text = "<wap-provisioningdoc>";
    for (size_t i = 0; i < depth; ++i)
        text += "<characteristic type=\"L" + std::to_string(i) + "\">";
    for (size_t i = 0; i < depth; ++i)
        text += "</characteristic>";
    return text + "</wap-provisioningdoc>";
}

// The entries are pasted in as raw XML, which lets the cases pass in broken markup as well as
// valid.
std::string Proxy(const std::string& entries) {
    return "<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">" + entries +
           "</characteristic></wap-provisioningdoc>";
}

TEST_F(StoreFileTest, ABadStoreIsReportedAndNeverOverwritten) {
    const std::string valid = Proxy("<characteristic type=\"Work Proxy\"/>");
    // The reasons are fragments looked up in the error text. Positions count from 1: the truncated
    // store has 21 characters of root tag and 39 of characteristic tag, so its end is at column
    // 61.
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"truncated", "<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">",
         "not well-formed XML (line 1, column 61: an element that is never closed)"},
        {"empty", "", "not well-formed"},
        {"foreign root", "<settings/>", "root"},
        {"unknown element", "<wap-provisioningdoc><entry/></wap-provisioningdoc>",
         "element \"entry\" is not allowed in wap-provisioningdoc"},
        {"a mark",
         "<wap-provisioningdoc><characteristic type=\"A\"><nocharacteristic type=\"B\"/>"
         "</characteristic></wap-provisioningdoc>",
         "\"nocharacteristic\""},
        {"document type",
         "<!DOCTYPE wap-provisioningdoc [<!ENTITY e \"x\">]><wap-provisioningdoc/>",
         "declares entities"},
        {"internal subset",
         "<!DOCTYPE wap-provisioningdoc [<!ELEMENT parm EMPTY>]><wap-provisioningdoc/>",
         "internal subset"},
        {"entity bomb", EntityBomb(), "not well-formed"},
        // Whichever of the two a change found, the other would be left stale.
        {"two entries of one name",
         Proxy("<characteristic type=\"Work Proxy\"/>\n<characteristic type=\"work PROXY\"/>"),
         "two characteristics named \"work PROXY\" in characteristic \"CM_ProxyEntries\""},
        {"two parms of one name",
         Proxy("<characteristic type=\"W\"><parm name=\"Proxy\" value=\"a\"/>"
               "<parm name=\"proxy\" value=\"b\"/></characteristic>"),
         "two parms named \"proxy\" in characteristic \"W\" in characteristic "
         "\"CM_ProxyEntries\""},
        // libxml2 stops at a NUL: what follows would be lost by the next write.
        {"text after the root past a NUL", valid + std::string("\n\0<junk/>", 9),
         "holds a NUL byte (line 2)"},
        {"root in a namespace",
         "<wap-provisioningdoc xmlns=\"urn:other\"><characteristic type=\"A\"/>"
         "</wap-provisioningdoc>",
         "element \"wap-provisioningdoc\" is in a namespace (line 1)"},
        {"prefixed root", "<p:wap-provisioningdoc xmlns:p=\"urn:other\"/>", "in a namespace"},
        {"attribute in a namespace",
         "<wap-provisioningdoc xmlns:p=\"urn:p\">\n<characteristic type=\"A\" p:x=\"1\"/>"
         "</wap-provisioningdoc>",
         "in a namespace (line 1)"},
        {"attribute with an unbound prefix", Proxy("<characteristic type=\"A\" p:x=\"1\"/>"),
         "attribute \"p:x\" of \"characteristic\" is in a namespace"},
        {"nested too deep", Nested(65),
         "characteristic \"L63\" holds elements nested deeper than 64 levels (line 1)"},
        // A document type that is not loaded leaves an undeclared entity to
        // the reader, in the root's attributes as in any other element's.
        {"an undeclared entity in the root's attribute",
         "<!DOCTYPE wap-provisioningdoc SYSTEM \"prov.dtd\">"
         "<wap-provisioningdoc version=\"1.&v;1\"/>",
         "it refers to the undeclared entity \"v\" (line 1)"},
        {"an undeclared entity in a parm's value",
         "<!DOCTYPE wap-provisioningdoc SYSTEM \"prov.dtd\">\n" +
             Proxy("<characteristic type=\"W\"><parm name=\"Proxy\" "
                   "value=\"a&w;\"/></characteristic>"),
         "it refers to the undeclared entity \"w\" (line 2)"},
        {"value too long",
         Proxy("<characteristic type=\"W\"><parm name=\"Proxy\" value=\"" +
               std::string(3 * 65535 + 1, 'x') + "\"/></characteristic>"),
         "attribute \"value\" of \"parm\" is longer than 196605 bytes"},
    };
    // Makes the folders; each case then writes its own text over the empty file.
    Seed("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(store_, c.text);
        // The query must fail just as the change does: a store that cannot be read whole is not
        // answered in part.
        for (const char* submission : {kProxyChange, kProxyQuery}) {
            EXPECT_EQ(Submit(submission).hr, CFGMGR_E_TRANSACTION_FAILED);
            const std::string why = devplatform::LastCfgError();
            // The reason names the store's path as well as the fault, so the user knows which file
            // to mend.
            EXPECT_NE(why.find(store_), std::string::npos) << why;
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
        std::string xml;
        EXPECT_EQ(devplatform::ReadStoreXml(&xml), CFGMGR_E_TRANSACTION_FAILED);
        // Checked after the change, the query and the direct read, none of which may repair or
        // replace a store they cannot read.
        EXPECT_EQ(ReadFile(store_), c.text);
    }
}

TEST_F(StoreFileTest, WhatTheStoreCanHoldAtItsLimitsIsRead) {
    // The longest value accepted, 196605 bytes; the refused case above is one byte longer. The
    // nesting below is likewise at its limit of 64 levels, against 65 there.
    const std::string atLimit = std::string(3 * 65535, 'v');
    Seed(Proxy("<characteristic type=\"W\"><parm name=\"Proxy\" value=\"" + atLimit +
               "\"/></characteristic>"));
    cfgtest::Outcome got = Submit(kProxyQuery);
    ASSERT_EQ(got.hr, S_OK) << devplatform::LastCfgError();
    EXPECT_NE(got.document.find(atLimit), std::string::npos);
    WriteFile(store_, Nested(64));
    // This store has no proxy collection at all, and the query still succeeds.
    EXPECT_EQ(Submit(kProxyQuery).hr, S_OK) << devplatform::LastCfgError();
}

// libxml2's messages quote the text they stumble on, and a store holds
// passwords: a reason tells where, never what.
TEST_F(StoreFileTest, AnUnreadableStoreIsReportedWithoutItsText) {
    // Left open right after the password, so that each case can add its own ending and put the
    // fault next to the secret.
    const std::string parm = "<parm name=\"Password\" value=\"hunter2";
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"bytes that are not UTF-8", Proxy("<characteristic type=\"W\">" + parm + "\xff\xfe\"/>"),
         "not well-formed XML (line 1, column "},
        {"a tag mismatch", Proxy("<characteristic type=\"W\">" + parm + "\"/></hunter2>"),
         "an end tag that does not match its start tag"},
        {"an unquoted value", Proxy("<characteristic type=\"W\"><parm name=hunter2/>"),
         "not well-formed XML (line 1, column "},
    };
    Seed("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(store_, c.text);
        EXPECT_EQ(Submit(kProxyQuery).hr, CFGMGR_E_TRANSACTION_FAILED);
        const std::string why = devplatform::LastCfgError();
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        // In the second case the word is also the name of the wrong end tag, which a parser's own
        // message would quote.
        EXPECT_EQ(why.find("hunter2"), std::string::npos) << why;
        // libxml2 ends its messages with a newline, which must not reach the reason.
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

TEST_F(StoreFileTest, EachFailingFileOperationFailsTheExchangeAndChangesNothing) {
    using devplatform::FileOp;
    // The lock is listed twice because its error decides the code: EWOULDBLOCK means that somebody
    // else holds it and gives busy, while ENOLCK is a failure like the others.
    const struct {
        FileOp op;
        int err;
        HRESULT hr;
    } cases[] = {
        {FileOp::Open, EACCES, CFGMGR_E_TRANSACTION_FAILED},
        {FileOp::Read, EIO, CFGMGR_E_TRANSACTION_FAILED},
        {FileOp::Write, ENOSPC, CFGMGR_E_TRANSACTION_FAILED},
        {FileOp::Flush, EIO, CFGMGR_E_TRANSACTION_FAILED},
        {FileOp::Rename, EXDEV, CFGMGR_E_TRANSACTION_FAILED},
        {FileOp::Chmod, EPERM, CFGMGR_E_TRANSACTION_FAILED},
        {FileOp::Lock, ENOLCK, CFGMGR_E_TRANSACTION_FAILED},
        {FileOp::Lock, EWOULDBLOCK, CFGMGR_E_OBJECT_BUSY},
    };
    Seed(kHandWritten);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("op ") + std::to_string(static_cast<int>(c.op)) + ": " +
                     std::strerror(c.err));
        devplatform::FailFileOp(c.op, c.err);
        EXPECT_EQ(Submit(kProxyChange).hr, c.hr);
        if (c.hr == CFGMGR_E_TRANSACTION_FAILED) {
            // Only the failures must carry the system's text for the error; the busy case is
            // judged by its code.
            EXPECT_NE(devplatform::LastCfgError().find(std::strerror(c.err)), std::string::npos)
                << devplatform::LastCfgError();
        }
        EXPECT_EQ(ReadFile(store_), kHandWritten);
        // A write that fails halfway must also remove whatever it had put beside the store.
        EXPECT_EQ(StrayFiles(store_), "");
        devplatform::ClearFileFaults();
    }
    // The same submission goes through once the faults are cleared, so the failures above came
    // from the faults and not from the submission.
    EXPECT_EQ(Submit(kProxyChange).hr, S_OK) << devplatform::LastCfgError();
}

TEST_F(StoreFileTest, ALockHeldElsewhereMakesAWriterBusyAfterTheTimeout) {
    Seed(kHandWritten);
    // The lock is on a file of its own next to the store. A lock on the store itself would stay
    // with the old file when a change replaces it.
    int holder = open((store_ + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    // flock ties a lock to the open file description, so this one shuts out the exchange's own
    // descriptor even though both are in one process.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // Readers take no lock: every change replaces the file whole.
    EXPECT_EQ(Submit(kProxyQuery, 0).hr, S_OK);
    // The lock is never released during these 30 ms, so the wait has to run out.
    EXPECT_EQ(Submit(kProxyChange, 30).hr, CFGMGR_E_OBJECT_BUSY);
    EXPECT_EQ(ReadFile(store_), kHandWritten);

    // An infinite wait ends once the holder lets go.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        flock(holder, LOCK_UN);
    });
    EXPECT_EQ(Submit(kProxyChange, CFGMGR_WAIT_INFINITE).hr, S_OK);
    // Joined before the close, because the thread still uses the descriptor to unlock.
    release.join();
    close(holder);
}

TEST_F(StoreFileTest, ExchangesOfOneProcessTakeTurns) {
    Seed(kHandWritten);
    std::timed_mutex& turn = devplatform::cfgmgr::ExchangeMutex();
    std::thread other([&turn] {
        std::lock_guard<std::timed_mutex> hold(turn);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    // Waits until the other thread has the mutex: a successful try means it has not taken it yet,
    // so the lock is given back and tried again. Without this the exchange below could get its
    // turn first.
    while (turn.try_lock())
        turn.unlock();
    // 20 ms is far less than the 200 ms the other thread keeps the mutex, so even a query, which
    // takes no store lock, ends as busy.
    EXPECT_EQ(Submit(kProxyQuery, 20).hr, CFGMGR_E_OBJECT_BUSY);
    EXPECT_EQ(Submit(kProxyQuery, CFGMGR_WAIT_INFINITE).hr, S_OK);
    other.join();
}

// Waiting for its turn in the process spends the exchange's timeout: the
// store's lock gets only what is left of it (each once had its own whole).
TEST_F(StoreFileTest, TheTurnAndTheStoreLockShareOneTimeout) {
    Seed(kHandWritten);
    int holder = open((store_ + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    // With the turn held for 400 ms of a 500 ms timeout, about 100 ms are left for the store's
    // lock and the exchange gives up after some 500 ms. Two separate timeouts would take about 900
    // ms. The limit checked below, 400 + 250 = 650 ms, lies between the two.
    const auto turnHeld = std::chrono::milliseconds(400);
    const LONG timeoutMs = 500;
    std::timed_mutex& turn = devplatform::cfgmgr::ExchangeMutex();
    std::thread other([&turn, turnHeld] {
        std::lock_guard<std::timed_mutex> hold(turn);
        std::this_thread::sleep_for(turnHeld);
    });
    while (turn.try_lock())
        turn.unlock();
    // Started only once the other thread is known to hold the mutex, so the time it took to start
    // is not counted.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Submit(kProxyChange, timeoutMs).hr, CFGMGR_E_OBJECT_BUSY);
    const auto waited = std::chrono::steady_clock::now() - start;
    other.join();
    // The store's lock is held until here, so the exchange could not have succeeded by getting it
    // late.
    close(holder);
    // Well short of the turn's wait and a whole timeout after it.
    EXPECT_LT(waited, turnHeld + std::chrono::milliseconds(timeoutMs) / 2);
    EXPECT_EQ(ReadFile(store_), kHandWritten);
}

TEST_F(StoreFileTest, SettingsChooseTheStorePath) {
    EnvSetting store("CMUTILS_STORE", nullptr), state("XDG_STATE_HOME", nullptr),
        home("HOME", nullptr);
    // Drops the path chosen in SetUp, which would otherwise keep the environment from being asked.
    devplatform::UseDefaultStore();
    // Rows go from the strongest setting to the weakest, each leaving the weaker ones set to show
    // which wins. CMUTILS_STORE is the whole path of the file, while the other two name folders
    // under which the rest of the path is added.
    const struct {
        const char* storeEnv;
        const char* stateEnv;
        const char* homeEnv;
        const char* expected;
    } cases[] = {
        {"env/store.xml", "xdg", "home", "env/store.xml"},
        {nullptr, "xdg", "home", "xdg/connmgrutils/store.xml"},
        {nullptr, nullptr, "home", "home/.local/state/connmgrutils/store.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Values are placed under the temporary folder, so no real home is touched, and a null
        // unsets the variable instead of making it empty.
        const auto set = [this](const char* name, const char* value) {
            if (value)
                setenv(name, (folder_ / value).c_str(), 1);
            else
                unsetenv(name);
        };
        set("CMUTILS_STORE", c.storeEnv);
        set("XDG_STATE_HOME", c.stateEnv);
        set("HOME", c.homeEnv);
        EXPECT_EQ(devplatform::StorePath(), folder_ / c.expected);
        ASSERT_EQ(Submit(kProxyQuery).hr, S_OK) << devplatform::LastCfgError();
        // Each row leads to a path not used before, so the exchange has to make the file there
        // along with the folders above it.
        EXPECT_TRUE(devplatform::StoreWasCreated());
        EXPECT_EQ(FileMode(folder_ / c.expected), 0600u);
    }
}

TEST_F(StoreFileTest, TheMemoryStoreTouchesNoFile) {
    // Replaces the file store chosen in SetUp, whose folder must then never appear.
    ASSERT_EQ(devplatform::UseMemoryStore(cfgtest::SampleDeviceText()), S_OK);
    EXPECT_EQ(devplatform::StorePath(), "");
    ASSERT_EQ(Submit(kProxyChange).hr, S_OK);
    EXPECT_FALSE(FileExists(folder_ / "state"));
    // The change did take effect, but in the settings held in memory.
    EXPECT_NE(cfgtest::StoreSettings().find("proxy2.example.org:3128"), std::string::npos);
}

} // namespace
