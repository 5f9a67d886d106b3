/*
 * Wraps the store's POSIX calls so that tests can make them fail. Each wrapper first asks
 * Injected, which on a fault sets errno and makes the wrapper return -1 without touching the file.
 * Faults come from two places: an errno for each kind of call, held in atomics, and a countdown
 * over calls of all kinds, guarded by its own mutex.
 */
#include "file_ops.h"

#include <devplatform/control.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace devplatform {
namespace cfgmgr {

namespace {

// Chmod must stay the last FileOp, because the size of the table below is derived from it.
constexpr int kOpCount = static_cast<int>(FileOp::Chmod) + 1;
// errno to fail each kind of call with; 0 lets it through.
std::atomic<int> injected[kOpCount];

// The nth-call fault: calls are counted only while one is armed.
struct CallFault {
    std::mutex lock;
    uint64_t countdown = 0; // 0: none armed
    int err = 0;
    bool fromThenOn = false;
    bool firing = false;
    uint64_t failures = 0;
    FileOp first = FileOp::Open;
};

CallFault& TheCallFault() {
    static CallFault fault;
    return fault;
}

bool CallFails(FileOp op, int* err) {
    CallFault& f = TheCallFault();
    std::lock_guard<std::mutex> hold(f.lock);
    if (!f.firing) {
        // With a countdown of 3, two calls lower it to 2 and 1 and pass, and the third reaches 0
        // and fails. Later calls then pass again, unless the mode was FromThenOn.
        if (f.countdown == 0 || --f.countdown != 0)
            return false;
        f.firing = f.fromThenOn;
    }
    if (f.failures++ == 0)
        f.first = op;
    *err = f.err;
    return true;
}

bool Injected(FileOp op) {
    int err = injected[static_cast<int>(op)].load();
    // The fault set for a kind is looked at first, so a call it fails neither lowers the countdown
    // nor adds to the failure count.
    if (err == 0 && !CallFails(op, &err))
        return false;
    errno = err;
    return true;
}

} // namespace

int StoreOpen(const char* path, int flags, mode_t mode) {
    return Injected(FileOp::Open) ? -1 : open(path, flags, mode);
}

ssize_t StoreRead(int fd, void* buffer, size_t bytes) {
    return Injected(FileOp::Read) ? -1 : read(fd, buffer, bytes);
}

ssize_t StoreWrite(int fd, const void* buffer, size_t bytes) {
    return Injected(FileOp::Write) ? -1 : write(fd, buffer, bytes);
}

int StoreFlush(int fd) {
    return Injected(FileOp::Flush) ? -1 : fsync(fd);
}

int StoreRename(const char* from, const char* to) {
    return Injected(FileOp::Rename) ? -1 : rename(from, to);
}

int StoreLink(const char* from, const char* to) {
    return Injected(FileOp::Rename) ? -1 : link(from, to);
}

int StoreLock(int fd, int operation) {
    return Injected(FileOp::Lock) ? -1 : flock(fd, operation);
}

int StoreChmod(int fd, mode_t mode) {
    return Injected(FileOp::Chmod) ? -1 : fchmod(fd, mode);
}

int StoreChown(int fd, uid_t owner, gid_t group) {
    return Injected(FileOp::Chmod) ? -1 : fchown(fd, owner, group);
}

void ResetFileFaults() {
    for (std::atomic<int>& err : injected)
        err.store(0);
    // A count of 0 disarms the countdown and also clears the failure count and the first failed
    // kind.
    FailFileCall(0, 0);
}

} // namespace cfgmgr

void FailFileOp(FileOp op, int err) {
    cfgmgr::injected[static_cast<int>(op)].store(err);
}

// Arming starts afresh: the countdown begins with the next call, and what an earlier fault
// recorded is lost.
void FailFileCall(uint64_t n, int err, FailMode mode) {
    cfgmgr::CallFault& f = cfgmgr::TheCallFault();
    std::lock_guard<std::mutex> hold(f.lock);
    f.countdown = n;
    f.err = err;
    f.fromThenOn = mode == FailMode::FromThenOn;
    f.firing = false;
    f.failures = 0;
    f.first = FileOp::Open;
}

uint64_t InjectedFileFailures() {
    cfgmgr::CallFault& f = cfgmgr::TheCallFault();
    std::lock_guard<std::mutex> hold(f.lock);
    return f.failures;
}

// Returns Open when nothing has failed yet, so the answer means something only if
// InjectedFileFailures is above 0.
FileOp FirstFailedFileOp() {
    cfgmgr::CallFault& f = cfgmgr::TheCallFault();
    std::lock_guard<std::mutex> hold(f.lock);
    return f.first;
}

void ClearFileFaults() {
    cfgmgr::ResetFileFaults();
}

} // namespace devplatform
