// Fixture of the tool suites: a temporary folder holding a small store, and
// runners for the built binary (a child with its own environment) and for
// the command layer in this process.
#ifndef TESTS_TOOL_TOOL_FIXTURE_H
#define TESTS_TOOL_TOOL_FIXTURE_H

#include "support/leak_check.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Two GPRS entries (one whose name holds both quote marks), one proxy.
extern const char kToolStore[];
// The passwords kToolStore holds, which no output may show.
extern const char* const kStoredSecrets[2];

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

struct StoreFile {
    std::string bytes;
    unsigned long long inode = 0;
    long long mtimeNs = 0;
    bool operator==(const StoreFile& o) const {
        return bytes == o.bytes && inode == o.inode && mtimeNs == o.mtimeNs;
    }
};

// Where a child's standard streams come from and go.
struct ChildIo {
    std::string input;   // the text on stdin (empty: stdin at its end)
    std::string outPath; // empty: a file of the folder, read into Outcome::out
    std::string errPath; // empty: likewise for Outcome::err
};

// When an allocation-failure sweep of a command is over. libxml2 seeds its
// hashes at random, so a run may make a few allocations fewer than the one
// before it: the sweep ends once several runs in a row saw no fault.
class SweepEnd {
public:
    // Notes a run and the faults it injected; true for a faultless one.
    bool Saw(uint64_t injected) {
        inARow_ = injected == 0 ? inARow_ + 1 : 0;
        return injected == 0;
    }
    bool Reached() const { return inARow_ >= kFaultlessRuns; }

private:
    static const int kFaultlessRuns = 8;
    int inARow_ = 0;
};

class ToolTest : public LeakCheckedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder's store.xml (what CMUTILS_STORE names) seeded afresh.
    void SeedStore(const std::string& xml = kToolStore);
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    StoreFile ReadStore(const std::string& path) const;
    void WriteFile(const std::string& path, const std::string& text) const;

    // The binary with CMUTILS_STORE at store.xml, HOME and XDG_STATE_HOME in
    // the folder, the sample device the fixture store; `env` adds to or (an
    // empty value) removes from that. Processes forked from a test may run
    // it at the same time.
    Outcome RunBinary(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      const ChildIo& io = ChildIo()) const;

    // cmquery::Run in this process.
    static Outcome RunInProcess(const std::vector<std::string>& args);
    // The same with output into fixed room (so that writing it takes no
    // allocation a fault could hit), under a fault that `arm` sets up and
    // that is cleared before the output is read.
    static Outcome RunUnderFault(const std::vector<std::string>& args,
                                 const std::function<void()>& arm);

private:
    std::string dir_;
};

#endif
