/*
 * Keeps cmquery runs from changing one store at the same time, through an exclusive flock on a
 * file named after the store. The constructor either returns with the lock held or throws, and
 * closing the descriptor in the destructor lets it go; the file itself stays. A run that finds the
 * lock taken tries again until its deadline, for which LockWait reads the length from the
 * environment.
 */
#include "transaction_lock.h"

#include "escape.h"
#include "failure.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace cmquery {

namespace {

const std::chrono::milliseconds kDefaultWait(10000);
const std::chrono::milliseconds kPoll(1);

// Reads errno, so it has to be called before anything else can change it.
std::string Failure(const std::string& what, const std::string& path) {
    return "cannot " + what + " the lock " + Escaped(path) + ": " + std::strerror(errno);
}

// The store's real place, so that every name of one store shares one lock.
std::string LockPath(const std::string& storePath) {
    char* real = realpath(storePath.c_str(), nullptr);
    // realpath fails when the store does not exist yet; the path then serves as it was given.
    const std::string store = real != nullptr ? real : storePath;
    std::free(real);
    return store + ".cmquery-lock";
}

// Missing folders are made owner-only, as the store's own are.
void MakeFolders(const std::string& path) {
    // Starting at 1 skips the root slash: "/a/b/s" makes "/a" and then "/a/b", and the last part
    // is left for open.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // EEXIST is no failure: the folder was there before, or another run has just made it.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw ToolError(Failure("make the folder of", path));
    }
}

// Device and inode together identify a file. lstat does not follow a symbolic link at the path, so
// such a link does not match through its target.
bool SameFile(int fd, const std::string& path) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

TransactionLock::TransactionLock(const std::string& storePath, std::chrono::milliseconds wait)
    : path_(LockPath(storePath)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool madeFolders = false;
    for (;;) {
        // O_CLOEXEC keeps a program started from here from inheriting the descriptor and with it
        // the lock.
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Tried once only: if open still finds no folder after MakeFolders, the next test throws.
        if (fd_ < 0 && errno == ENOENT && !madeFolders) {
            MakeFolders(path_);
            madeFolders = true;
            continue;
        }
        if (fd_ < 0)
            throw ToolError(Failure("open", path_));
        int locked;
        // flock has no time limit of its own, hence the short sleeps between tries that do not
        // block. With a wait of 0 the lock is tried once.
        while ((locked = flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kPoll);
        // A lock file that was replaced meanwhile locks nobody out.
        if (locked == 0 && SameFile(fd_, path_))
            return;
        // locked == 0 here means the lock was won on a file that is no longer the one at the path.
        // That counts as busy, and the next round opens the current file under the same deadline.
        const bool busy = locked == 0 || errno == EWOULDBLOCK;
        // Built before close, which could overwrite errno.
        const std::string failure = Failure("take", path_);
        close(fd_);
        fd_ = -1;
        if (busy && std::chrono::steady_clock::now() < deadline)
            continue;
        if (busy)
            throw ToolError("another cmquery run kept the store " + Escaped(storePath) +
                                " for more than " + std::to_string(wait.count()) +
                                " ms; nothing was changed, try again",
                            kExitStoreBusy);
        throw ToolError(failure);
    }
}

TransactionLock::~TransactionLock() {
    if (fd_ >= 0)
        close(fd_);
}

std::chrono::milliseconds LockWait() {
    const char* text = std::getenv("CMUTILS_LOCK_WAIT_MS");
    if (text == nullptr || *text == '\0')
        return kDefaultWait;
    char* end = nullptr;
    // strtoll reports overflow through errno, which a success does not reset, so it is cleared
    // first. "250" passes; "250ms" stops at the "m" and is refused.
    errno = 0;
    const long long ms = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno != 0 || ms < 0 || ms > INT_MAX)
        throw ToolError("CMUTILS_LOCK_WAIT_MS is no number of milliseconds");
    return std::chrono::milliseconds(ms);
}

} // namespace cmquery
