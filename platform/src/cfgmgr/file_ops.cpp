#include "file_ops.h"

#include <devplatform/control.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace devplatform {
namespace cfgmgr {

namespace {

constexpr int kOpCount = static_cast<int>(FileOp::Lock) + 1;
// errno to fail each operation with; 0 lets it through.
std::atomic<int> injected[kOpCount];

bool Injected(FileOp op) {
    int err = injected[static_cast<int>(op)].load();
    if (err == 0)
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

int StoreLock(int fd, int operation) {
    return Injected(FileOp::Lock) ? -1 : flock(fd, operation);
}

void ResetFileFaults() {
    for (std::atomic<int>& err : injected)
        err.store(0);
}

} // namespace cfgmgr

void FailFileOp(FileOp op, int err) {
    cfgmgr::injected[static_cast<int>(op)].store(err);
}

void ClearFileFaults() {
    cfgmgr::ResetFileFaults();
}

} // namespace devplatform
