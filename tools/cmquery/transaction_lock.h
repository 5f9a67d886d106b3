// One cmquery run that changes the store at a time: a lock file beside the
// store, held from before the first query to after the submission, so that
// no run builds its submission on settings another run is changing. (The
// device itself lets the last submission win; library callers keep that.)
#ifndef CMQUERY_TRANSACTION_LOCK_H
#define CMQUERY_TRANSACTION_LOCK_H

#include <chrono>
#include <string>

namespace cmquery {

class TransactionLock {
public:
    // Waits up to `wait` for STORE.cmquery-lock. Throws ToolError, with
    // kExitStoreBusy when another run held it all that time.
    TransactionLock(const std::string& storePath, std::chrono::milliseconds wait);
    ~TransactionLock();
    TransactionLock(const TransactionLock&) = delete;
    TransactionLock& operator=(const TransactionLock&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// CMUTILS_LOCK_WAIT_MS, else ten seconds. Throws ToolError for a value that
// is no number of milliseconds.
std::chrono::milliseconds LockWait();

} // namespace cmquery

#endif
