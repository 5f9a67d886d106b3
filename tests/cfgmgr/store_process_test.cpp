// The store shared between processes: a writer killed at any moment leaves
// the old or the new settings, and writers side by side lose nothing.
#include "cfgmgr_fixture.h"
#include "platform/holders.h"
#include "support/child_command.h"
#include "support/stray_files.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// A store client whose standard output the test reads.
class ClientProcess {
public:
    explicit ClientProcess(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> words = ChildCommand(STORE_CLIENT_PATH);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(&word[0]);
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    ~ClientProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0)
            close(out_);
    }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit status, or -1 for a process that did not exit normally.
    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() { kill(pid_, SIGKILL); }
    // Appends what the child printed; false at end of output or timeout.
    bool ReadSome(std::string* out, int timeoutMs) {
        pollfd p = {out_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        out->append(buffer, static_cast<size_t>(got));
        return true;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// The last complete line of the child's output as a number; -1 for none.
long LastPrinted(const std::string& output) {
    size_t end = output.rfind('\n');
    if (end == std::string::npos)
        return -1;
    size_t start = output.rfind('\n', end - 1);
    start = start == std::string::npos || end == 0 ? 0 : start + 1;
    return std::stol(output.substr(start, end - start));
}

const char kCounterMark[] = "<parm name=\"Counter\" value=\"";

long StoredCounter(const std::string& store) {
    size_t at = store.find(kCounterMark);
    return at == std::string::npos ? -1 : std::stol(store.substr(at + sizeof kCounterMark - 1));
}

std::string WithCounter(std::string store, long value) {
    size_t at = store.find(kCounterMark) + sizeof kCounterMark - 1;
    store.replace(at, store.find('"', at) - at, std::to_string(value));
    return store;
}

class StoreProcessTest : public LeakCheckedTest {
protected:
    EnvSetting sample_{"CMUTILS_SAMPLE_DEVICE", CMUTILS_SAMPLE_DEVICE_SOURCE};
    cfgtest::TempFolder folder_;
    std::string store_ = folder_ / "store.xml";
};

TEST_F(StoreProcessTest, AWriterKilledAtAnyMomentLeavesOldOrNewSettings) {
    {
        ClientProcess first({"entries", store_, "unused", "0"});
        ASSERT_TRUE(first.started());
        ASSERT_EQ(first.Wait(), 0);
    }
    ASSERT_EQ(devplatform::UseFileStore(store_), S_OK);
    ASSERT_EQ(cfgtest::Submit("<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">"
                              "<characteristic type=\"Crash\"><parm name=\"Counter\" value=\"0\"/>"
                              "</characteristic></characteristic></wap-provisioningdoc>")
                  .hr,
              S_OK);
    const std::string baseline = cfgtest::ReadFile(store_);
    std::random_device seed;
    const unsigned seedValue = seed();
    std::mt19937 random(seedValue);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    SCOPED_TRACE("seed " + std::to_string(seedValue));

    long stored = 0;
    int killedMidWrite = 0;
    for (int kill = 0; kill < 200; ++kill) {
        ClientProcess child({"loop", store_, std::to_string(stored + 1)});
        ASSERT_TRUE(child.started());
        std::string output;
        while (output.find('\n') == std::string::npos)
            ASSERT_TRUE(child.ReadSome(&output, 10000)) << "the child committed nothing";
        usleep(static_cast<useconds_t>(delayUs(random)));
        child.Kill();
        EXPECT_EQ(child.Wait(), -1);
        while (child.ReadSome(&output, 0)) {
        }
        const long printed = LastPrinted(output);
        const std::string text = cfgtest::ReadFile(store_);
        stored = StoredCounter(text);
        ASSERT_TRUE(stored == printed || stored == printed + 1)
            << "kill " << kill << ": printed " << printed << ", stored " << stored;
        killedMidWrite += stored == printed + 1 ? 1 : 0;
        ASSERT_EQ(text, WithCounter(baseline, stored)) << "kill " << kill;
        ASSERT_EQ(cfgtest::FileMode(store_), 0600u);
    }
    // Not asserted: how often a kill fell between the rename and the report.
    RecordProperty("killed_between_commit_and_report", killedMidWrite);
    // What a writer killed before its rename left is removed by the next one.
    ASSERT_EQ(
        cfgtest::Submit(WithCounter("<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">"
                                    "<characteristic type=\"Crash\"><parm name=\"Counter\" "
                                    "value=\"0\"/></characteristic></characteristic>"
                                    "</wap-provisioningdoc>",
                                    stored + 1))
            .hr,
        S_OK);
    EXPECT_EQ(StrayFiles(store_), "");
}

// The proxy entries <writer>-0 .. <writer>-<count-1> that a store client
// added, missing from the store's settings.
std::string MissingEntries(const std::string& settings, const std::string& writer, int count) {
    std::string missing;
    for (int i = 0; i < count; ++i) {
        const std::string entry = "<characteristic type=\"" + writer + "-" + std::to_string(i) +
                                  "\">\n      <parm name=\"Proxy\" " + "value=\"proxy" +
                                  std::to_string(i) + ".example.com:8080\"/>";
        if (settings.find(entry) == std::string::npos)
            missing += " " + writer + "-" + std::to_string(i);
    }
    return missing;
}

// Writers side by side, each committing its own entries while (unless
// `removeLock` is false) a careless neighbour keeps removing the lock file:
// every writer reports every change committed and every one of them is there.
void RunWritersSideBySide(const std::string& store, int writers, int entries, bool removeLock) {
    std::vector<std::unique_ptr<ClientProcess>> clients;
    for (int w = 0; w < writers; ++w) {
        clients.emplace_back(new ClientProcess(
            {"entries", store, "W" + std::to_string(w), std::to_string(entries)}));
        ASSERT_TRUE(clients.back()->started());
    }
    std::atomic<bool> done{false};
    long removed = 0;
    std::thread neighbour([&] {
        while (removeLock && !done.load()) {
            if (unlink((store + ".lock").c_str()) == 0)
                ++removed;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (auto& client : clients)
        EXPECT_EQ(client->Wait(), 0) << "a writer reported a change as failed";
    done.store(true);
    neighbour.join();
    ::testing::Test::RecordProperty("lock_files_removed", static_cast<int>(removed));

    ASSERT_EQ(devplatform::UseFileStore(store), S_OK);
    const std::string settings = cfgtest::StoreSettings();
    for (int w = 0; w < writers; ++w)
        EXPECT_EQ(MissingEntries(settings, "W" + std::to_string(w), entries), "");
    // The sample's own proxy is still there beside them.
    EXPECT_NE(settings.find("proxy.example.org:8080"), std::string::npos);
    EXPECT_EQ(StrayFiles(store), "");
}

TEST_F(StoreProcessTest, TwoWritersSideBySideLoseNothing) {
    RunWritersSideBySide(store_, 2, 100, false);
}

TEST_F(StoreProcessTest, EightWritersLoseNothingWhileTheLockFileKeepsBeingRemoved) {
    // Every commit rewrites the growing store: under an emulator, where that
    // is fifteen times slower, a quarter of the commits keep the run short.
    const bool emulated = std::string(CMUTILS_TEST_EMULATOR).size() > 0;
    RunWritersSideBySide(store_, 8, emulated ? 50 : 200, true);
}

} // namespace
