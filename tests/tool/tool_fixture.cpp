/*
 * Gives each tool test its own temporary directory, filled with a known store and sample device,
 * and three ways to run the tool. One forks and executes the binary with a controlled environment
 * and files for its streams; the other two call cmquery::Run in this process, one of them after a
 * hook that can arm a fault. All three return an Outcome with status and captured output. SetUp
 * must come first, since the default paths lie in the directory it creates.
 */
#include "tool_fixture.h"

#include "support/child_command.h"

#include <run.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

// Includes an empty value, a password name in lower case, and an entry name with an apostrophe and
// escaped quotes. Tests rely on these names and values.
const char kToolStore[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Internet">
      <parm name="UserName" value="alice"/>
      <parm name="Password" value="fixture-secret-1"/>
      <parm name="Domain" value=""/>
      <characteristic type="DevSpecificCellular">
        <parm name="GPRSInfoAccessPointName" value="internet.test"/>
      </characteristic>
    </characteristic>
    <characteristic type="Bob's &quot;Work&quot; APN">
      <parm name="UserName" value="bob"/>
      <parm name="password" value="fixture-secret-2"/>
    </characteristic>
  </characteristic>
  <characteristic type="CM_ProxyEntries">
    <characteristic type="Office Proxy">
      <parm name="Proxy" value="proxy.test:8080"/>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

// Must stay equal to the two password values in kToolStore, in this order: a test uses index 0 as
// the right guess for Internet.
const char* const kStoredSecrets[2] = {"fixture-secret-1", "fixture-secret-2"};

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

void ToolTest::SetUp() {
    LeakCheckedTest::SetUp();
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so it gets
    // the string's own buffer, which then holds the real name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cmquery-test-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
    WriteFile(Path("sample.xml"), kToolStore);
    SeedStore();
}

void ToolTest::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    LeakCheckedTest::TearDown();
}

void ToolTest::SeedStore(const std::string& xml) {
    WriteFile(Path("store.xml"), xml);
}

void ToolTest::WriteFile(const std::string& path, const std::string& text) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

StoreFile ToolTest::ReadStore(const std::string& path) const {
    StoreFile file;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return file;
    file.bytes = ReadWhole(path);
    file.inode = st.st_ino;
    // Seconds and nanoseconds are joined in one number: 2 s and 5 ns become 2000000005.
    file.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return file;
}

Outcome ToolTest::RunBinary(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const ChildIo& io) const {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        const size_t eq = entry.find('=');
        const std::string name = entry.substr(0, eq);
        // Nothing of the caller's own settings or store reaches the child.
        if (eq == std::string::npos || name.compare(0, 8, "CMUTILS_") == 0 || name == "HOME" ||
            name.compare(0, 4, "XDG_") == 0)
            continue;
        vars[name] = entry.substr(eq + 1);
    }
    vars["CMUTILS_STORE"] = Path("store.xml");
    vars["CMUTILS_SAMPLE_DEVICE"] = Path("sample.xml");
    vars["HOME"] = Path("home");
    vars["XDG_STATE_HOME"] = Path("state");
    // Applied last, so that a test can override the defaults above; an empty value removes the
    // variable instead of setting it to nothing.
    for (const auto& kv : env) {
        if (kv.second.empty())
            vars.erase(kv.first);
        else
            vars[kv.first] = kv.second;
    }
    std::vector<std::string> envText;
    for (const auto& kv : vars)
        envText.push_back(kv.first + "=" + kv.second);
    // These pointers refer into envText, so it must be complete before they are taken and stay
    // alive until exec; growing it could move the strings. argv follows the same rule with
    // argText.
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argText = ChildCommand(CMQUERY_PATH);
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argText)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // Files of this process: processes forked from a test run it at once.
    const std::string runner = "." + std::to_string(getpid());
    const std::string inPath = Path("stdin" + runner);
    const std::string outPath = io.outPath.empty() ? Path("stdout" + runner) : io.outPath;
    const std::string errPath = io.errPath.empty() ? Path("stderr" + runner) : io.errPath;
    WriteFile(inPath, io.input);

    Outcome outcome;
    const pid_t child = fork();
    // The child must leave by exec or _exit: returning would run the rest of the test a second
    // time, and _exit also skips flushing output buffers copied from the parent. 126 means the
    // streams could not be set up, 127 that exec failed.
    if (child == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (child < 0)
        return outcome;
    int status = 0;
    // A child killed by a signal has no exit code, so the outcome keeps its initial status and no
    // output is read.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return outcome;
    outcome.status = WEXITSTATUS(status);
    if (io.outPath.empty())
        outcome.out = ReadWhole(outPath);
    if (io.errPath.empty())
        outcome.err = ReadWhole(errPath);
    return outcome;
}

Outcome ToolTest::RunInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Outcome outcome;
    outcome.status = cmquery::Run(args, out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

namespace {

// Holds 65536 characters inside the object and does not override overflow, so writing into it
// allocates nothing; once it is full, further writes fail.
class FixedBuffer : public std::streambuf {
public:
    FixedBuffer() { setp(room_, room_ + sizeof room_); }
    std::string text() const { return std::string(pbase(), pptr()); }

private:
    char room_[1 << 16];
};

} // namespace

Outcome ToolTest::RunUnderFault(const std::vector<std::string>& args,
                                const std::function<void()>& arm) {
    FixedBuffer outRoom, errRoom;
    std::ostream out(&outRoom), err(&errRoom);
    // Arming waits until the buffers and streams exist, and the fault is cleared before their text
    // is copied into strings, so that the fixture's own allocations do not take the fault meant
    // for Run.
    arm();
    const int status = cmquery::Run(args, out, err);
    devplatform::ClearAllocationFault();
    Outcome outcome;
    outcome.status = status;
    outcome.out = outRoom.text();
    outcome.err = errRoom.text();
    return outcome;
}
