// Between exchanges a process reuses the settings it read only while the
// store file is provably the version it read. Whether an exchange read the
// file shows in a failing read: it fails the exchange only if it happens.
#include "cfgmgr_fixture.h"
#include "store_documents.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

using cfgtest::kProxyChange;
using cfgtest::kProxyQuery;
using cfgtest::kProxyStore;
using cfgtest::ReadFile;
using cfgtest::Submit;
using cfgtest::WriteFile;

// A minute ago: long enough that no later write can leave the same time.
const time_t kEarlier = 60;

void SetTimeAt(const std::string& path, time_t at, long nanoseconds = 0) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {at, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

void SetTime(const std::string& path, time_t secondsAgo, long nanoseconds = 0) {
    SetTimeAt(path, time(nullptr) - secondsAgo, nanoseconds);
}

// The proxy's address as the store answers it.
std::string ProxyAnswered() {
    cfgtest::Outcome answer = Submit(kProxyQuery);
    EXPECT_EQ(answer.hr, S_OK) << devplatform::LastCfgError();
    const std::string before = "name=\"Proxy\" value=\"";
    const size_t at = answer.document.find(before);
    if (at == std::string::npos)
        return answer.document;
    const size_t start = at + before.size();
    return answer.document.substr(start, answer.document.find('"', start) - start);
}

// Whether the next query exchange reads the store file.
bool NextExchangeReads() {
    devplatform::FailFileOp(devplatform::FileOp::Read, EIO);
    const HRESULT hr = Submit(kProxyQuery).hr;
    devplatform::ClearFileFaults();
    return hr == CFGMGR_E_TRANSACTION_FAILED;
}

class StoreReuseTest : public LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        store_ = folder_ / "store.xml";
        WriteFile(store_, kProxyStore);
        SetTime(store_, kEarlier);
        ASSERT_EQ(devplatform::UseFileStore(store_), S_OK);
    }
    cfgtest::TempFolder folder_;
    std::string store_;
};

TEST_F(StoreReuseTest, AnUnchangedStoreIsNotReadAgain) {
    EXPECT_EQ(ProxyAnswered(), "proxy.example.org:8080");
    EXPECT_FALSE(NextExchangeReads());
    EXPECT_EQ(ProxyAnswered(), "proxy.example.org:8080");
}

// Another writer's version is read, whichever of the four it differs in.
TEST_F(StoreReuseTest, AnyOtherVersionIsReadAfresh) {
    const struct {
        const char* name;
        const char* proxy;
        bool renamed; // a new file put in place, not the old one rewritten
        long laterNs; // its time after the version read
    } cases[] = {
        {"same size, rewritten in place, one nanosecond later", "9090", false, 1},
        {"same size and time, another file renamed in place", "9191", true, 0},
        {"same time, rewritten in place, another size", "80800", false, 0},
    };
    time_t secondsAgo = 2 * kEarlier;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a version of its own.
        secondsAgo += 10;
        WriteFile(store_, kProxyStore);
        SetTime(store_, secondsAgo);
        EXPECT_EQ(ProxyAnswered(), "proxy.example.org:8080");
        std::string edited = kProxyStore;
        edited.replace(edited.find("8080"), 4, c.proxy);
        const std::string written = c.renamed ? store_ + ".other" : store_;
        WriteFile(written, edited);
        SetTime(written, secondsAgo, c.laterNs);
        if (c.renamed) {
            ASSERT_EQ(std::rename(written.c_str(), store_.c_str()), 0);
        }
        EXPECT_TRUE(NextExchangeReads());
        EXPECT_EQ(ProxyAnswered(), std::string("proxy.example.org:") + c.proxy);
    }
}

// A time seen within a clock step of its write could be left again by a
// second write in that step, so it proves nothing.
TEST_F(StoreReuseTest, AStoreWrittenJustNowIsReadAgain) {
    WriteFile(store_, kProxyStore);
    EXPECT_EQ(ProxyAnswered(), "proxy.example.org:8080");
    EXPECT_TRUE(NextExchangeReads());
}

// A file system that keeps whole seconds (FAT every second one) leaves the
// same time for every write of that step: such a time proves nothing until
// the step is over.
TEST_F(StoreReuseTest, AWholeSecondTimeProvesNothingUntilItsStepIsOver) {
    const struct {
        const char* name;
        time_t secondsAgo;
        long nanoseconds;
        bool reads;
    } cases[] = {
        {"whole seconds, one second ago", 1, 0, true},
        {"nanoseconds, one second ago", 1, 5, false},
        {"whole seconds, a minute ago", kEarlier, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetTime(store_, c.secondsAgo, c.nanoseconds);
        EXPECT_EQ(ProxyAnswered(), "proxy.example.org:8080");
        EXPECT_EQ(NextExchangeReads(), c.reads);
    }
}

// A time that proves nothing (one ahead of the clock never settles) leaves
// the bytes to prove the version: the same ones are not parsed again, and
// any other is read afresh, wherever the difference lies.
TEST_F(StoreReuseTest, WhileItsTimeProvesNothingTheBytesProveTheVersion) {
    // Two long values take the text past the first piece compared.
    const std::string note(150000, 'n');
    std::string store = kProxyStore;
    store.insert(store.find("</characteristic></characteristic>"),
                 "<parm name=\"Note\" value=\"" + note + "\"/><parm name=\"Memo\" value=\"" + note +
                     "\"/>");
    const std::string text = cfgtest::Canonical(store);
    ASSERT_GT(text.size(), size_t(256 << 10));
    // One byte changed in place: the text stays as long.
    auto changedAt = [&text](size_t at) {
        std::string edited = text;
        edited[at] = static_cast<char>(edited[at] + 1);
        return edited;
    };
    const std::string notePastChanged = note.substr(1) + "o";
    const std::string blanks(10, ' ');
    const struct {
        const char* name;
        std::string original;
        std::string edited;   // in place, as long as the original
        const char* expected; // in the answer
        bool readsAfresh;
    } cases[] = {
        {"the same bytes", text, text, "proxy.example.org:8080", false},
        {"a byte of the first piece", text, changedAt(text.find("8080") + 1),
         "proxy.example.org:8180", true},
        {"a byte past the first piece", text, changedAt(text.rfind(note) + note.size() - 1),
         notePastChanged.c_str(), true},
        // The settings held write the text without the blanks after it.
        {"markup after all the settings write", text + blanks, text + "<!--ab-->\n",
         "proxy.example.org:8080", true},
    };
    time_t ahead = time(nullptr) + 3600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.edited.size(), c.original.size());
        // Each case starts from a version of its own.
        ahead += 10;
        WriteFile(store_, c.original);
        SetTimeAt(store_, ahead);
        EXPECT_NE(Submit(kProxyQuery).document.find("proxy.example.org:8080"), std::string::npos);
        if (c.edited != c.original) {
            WriteFile(store_, c.edited);
            SetTimeAt(store_, ahead);
        }
        const uint64_t parses = devplatform::StoreFileParses();
        const cfgtest::Outcome answer = Submit(kProxyQuery);
        EXPECT_EQ(answer.hr, S_OK) << devplatform::LastCfgError();
        EXPECT_NE(answer.document.find(c.expected), std::string::npos);
        EXPECT_EQ(devplatform::StoreFileParses() - parses, c.readsAfresh ? 1u : 0u);
    }
}

// A version proven by its bytes is held under its time once that settles:
// from then on no exchange reads the file.
TEST_F(StoreReuseTest, AVersionProvenByItsBytesIsHeldOnceItsTimeSettles) {
    ASSERT_EQ(Submit(kProxyChange).hr, S_OK) << devplatform::LastCfgError();
    // Longer than a clock step, without touching the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint64_t parses = devplatform::StoreFileParses();
    EXPECT_EQ(ProxyAnswered(), "proxy2.example.org:3128");
    EXPECT_EQ(devplatform::StoreFileParses(), parses) << "the bytes proved the version";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(NextExchangeReads()) << i;
}

// A committed change leaves the file the process wrote; once settled it is
// the version the process holds.
TEST_F(StoreReuseTest, AfterItsOwnWriteTheProcessHoldsWhatItWrote) {
    ASSERT_EQ(Submit(kProxyChange).hr, S_OK) << devplatform::LastCfgError();
    EXPECT_NE(ReadFile(store_).find("proxy2.example.org:3128"), std::string::npos);
    EXPECT_TRUE(NextExchangeReads()) << "a write of just now proves nothing yet";
    SetTime(store_, kEarlier);
    EXPECT_EQ(ProxyAnswered(), "proxy2.example.org:3128");
    EXPECT_FALSE(NextExchangeReads());
    EXPECT_EQ(ProxyAnswered(), "proxy2.example.org:3128");
}

} // namespace
