#include "file_store.h"

#include "file_ops.h"
#include "settings_tree.h"
#include "store_text.h"

#include <devplatform/errors.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <thread>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace devplatform {
namespace cfgmgr {

namespace {

// As many as the kernel follows in one path.
const int kMaxLinks = 40;
// Another process may remove a store we are about to create, or make one
// first; after this many rounds something is wrong.
const int kOpenRounds = 8;

HRESULT FileError(std::string* why, const std::string& what, const std::string& path) {
    *why = "cannot " + what + " " + path + ": " + std::strerror(errno);
    return CFGMGR_E_TRANSACTION_FAILED;
}

HRESULT Refusal(std::string* why, std::string reason) {
    *why = std::move(reason);
    return CFGMGR_E_TRANSACTION_FAILED;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Only we, or root who can change anything anyway, may have written it.
HRESULT CheckNobodyElseWrites(const struct stat& st, const std::string& what,
                              const std::string& path, std::string* why) {
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return Refusal(why, what + " " + path + " is owned by another user (uid " +
                                std::to_string(st.st_uid) + "), who could change it; not used");
    if (!(st.st_mode & (S_IWGRP | S_IWOTH)))
        return S_OK;
    // A shared folder such as /tmp stays shared: the store goes elsewhere.
    const char* remedy = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
                             ? "keep the store in a folder of your own"
                             : "not used until that is taken away (chmod go-w)";
    return Refusal(why, what + " " + path + " is writable by group or others (mode " +
                            Octal(st.st_mode) + "); " + remedy);
}

HRESULT CheckFolder(const std::string& folder, std::string* why) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return FileError(why, "reach folder", folder);
    return CheckNobodyElseWrites(st, "the store's folder", folder, why);
}

// Creates missing folders owner-only, since the store holds credentials.
HRESULT EnsureFolder(const std::string& folder, std::string* why) {
    std::vector<std::string> missing;
    for (std::string at = folder;; at = FolderOf(at)) {
        struct stat st;
        if (stat(at.c_str(), &st) == 0)
            break;
        if (errno != ENOENT)
            return FileError(why, "reach folder", at);
        missing.push_back(at);
        if (FolderOf(at) == at)
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return FileError(why, "create folder", *it);
    return S_OK;
}

// The file a chain of symbolic links ends at (which may not exist yet).
HRESULT FollowLinks(const std::string& path, std::string* target, std::string* why) {
    *target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(target->c_str(), &st) != 0)
            return errno == ENOENT ? S_OK : FileError(why, "reach", *target);
        if (!S_ISLNK(st.st_mode))
            return S_OK;
        if (hops == kMaxLinks)
            return Refusal(why, "the store " + path + " is a chain of more than " +
                                    std::to_string(kMaxLinks) + " symbolic links");
        char link[PATH_MAX];
        ssize_t length = readlink(target->c_str(), link, sizeof link);
        if (length < 0)
            return FileError(why, "read the link", *target);
        if (static_cast<size_t>(length) == sizeof link)
            return Refusal(why, "the link " + *target + " is too long");
        std::string next(link, static_cast<size_t>(length));
        *target = next[0] == '/' ? next : FolderOf(*target) + "/" + next;
    }
}

// Fine file clocks step by at most a tick (10 ms at the slowest); ten of
// them leave room. A time of whole seconds may come from a file system that
// keeps only seconds (FAT only every second one): it settles after two more.
const long long kBillion = 1000 * 1000 * 1000;
const long long kClockStepNanoseconds = kBillion / 10;
const long long kWholeSecondsStepNanoseconds = 2 * kBillion + kClockStepNanoseconds;

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.mtimeSeconds = st.st_mtim.tv_sec;
    id.mtimeNanoseconds = st.st_mtim.tv_nsec;
    struct timespec now;
    const long long step =
        st.st_mtim.tv_nsec == 0 ? kWholeSecondsStepNanoseconds : kClockStepNanoseconds;
    id.settled =
        clock_gettime(CLOCK_REALTIME, &now) == 0 &&
        (now.tv_sec - st.st_mtim.tv_sec) * kBillion + (now.tv_nsec - st.st_mtim.tv_nsec) > step;
    return id;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the open file is still the one at its path.
bool StillAtPath(int fd, const std::string& path) {
    struct stat open, named;
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && SameFile(open, named);
}

HRESULT Lock(int fd, const LockDeadline& deadline, const std::string& path,
             const std::string& store, std::string* why) {
    for (;;) {
        if (StoreLock(fd, LOCK_EX | (deadline.infinite ? 0 : LOCK_NB)) == 0)
            return S_OK;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return FileError(why, "lock", path);
        if (std::chrono::steady_clock::now() >= deadline.at) {
            *why = "the store " + store + " stayed locked by another exchange";
            return CFGMGR_E_OBJECT_BUSY;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Opens without blocking on a FIFO or a device, for fstat to refuse.
int OpenForReading(const std::string& path, bool followLink) {
    return StoreOpen(path.c_str(),
                     O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW),
                     0);
}

HRESULT CheckRegular(const struct stat& st, const std::string& what, const std::string& path,
                     std::string* why) {
    if (S_ISREG(st.st_mode))
        return S_OK;
    return Refusal(why, what + " " + path + " is not a regular file");
}

// One read, made again when a signal interrupts it.
ssize_t ReadSome(int fd, char* at, size_t bytes) {
    for (;;) {
        const ssize_t got = StoreRead(fd, at, bytes);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Reads to the end, straight into the text: in one call when the file is
// as long as size, its length when examined, says.
HRESULT ReadAll(int fd, off_t size, const std::string& what, const std::string& path,
                std::string* text, std::string* why) {
    // A byte of room past the expected end meets the end in the same call.
    text->resize(std::min(static_cast<size_t>(std::max<off_t>(size, 0)), kMaxStoreBytes) + 1);
    size_t done = 0;
    for (;;) {
        if (done == text->size())
            text->resize(std::min(2 * done, kMaxStoreBytes + 1));
        const ssize_t got = ReadSome(fd, &(*text)[done], text->size() - done);
        if (got < 0)
            return FileError(why, "read", path);
        if (got == 0) {
            text->resize(done);
            return S_OK;
        }
        done += static_cast<size_t>(got);
        if (done > kMaxStoreBytes)
            return Refusal(why, what + " " + path + " is larger than " +
                                    std::to_string(kMaxStoreBytes >> 20) + " MiB");
    }
}

// Whether the file from its current place to its end holds the text that
// source writes, read piece by piece beside it; the first difference ends
// the comparison.
HRESULT HoldsText(int fd, const TextSource& source, const std::string& path, bool* same,
                  std::string* why) {
    *same = false;
    std::string held;
    bool differs = false;
    HRESULT readFailure = S_OK;
    // A failure here only stops the writing.
    auto compare = [&](std::string_view piece) {
        held.resize(piece.size());
        size_t done = 0;
        while (done < piece.size()) {
            const ssize_t got = ReadSome(fd, &held[done], piece.size() - done);
            if (got < 0)
                readFailure = FileError(why, "read", path);
            if (got <= 0) {
                differs = true;
                return E_FAIL;
            }
            done += static_cast<size_t>(got);
        }
        differs = !SameBytes(held.data(), piece.data(), piece.size());
        return differs ? E_FAIL : S_OK;
    };
    const HRESULT hr = source(compare);
    if (FAILED(readFailure) || differs)
        return readFailure;
    if (FAILED(hr))
        return hr;
    // The whole text matched: the file must end there.
    char beyond;
    const ssize_t got = ReadSome(fd, &beyond, 1);
    if (got < 0)
        return FileError(why, "read", path);
    *same = got == 0;
    return S_OK;
}

// *missing instead of a failure when there is no sample.
HRESULT ReadSample(const std::string& path, std::string* text, bool* missing, std::string* why) {
    Fd fd(OpenForReading(path, true));
    *missing = fd.get() < 0 && errno == ENOENT;
    if (*missing)
        return S_OK;
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0)
        return FileError(why, "open the sample device", path);
    HRESULT hr = CheckRegular(st, "the sample device", path, why);
    return FAILED(hr) ? hr : ReadAll(fd.get(), st.st_size, "the sample device", path, text, why);
}

HRESULT WriteAll(int fd, std::string_view text, const std::string& path, std::string* why) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = StoreWrite(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return FileError(why, "write", path);
        done += static_cast<size_t>(put);
    }
    return S_OK;
}

// Makes the rename durable. It comes after the commit, so it allocates
// nothing and reports nothing: a failure here costs durability, not the
// change the caller is told has been made.
void FlushFolderQuietly(const std::string& folder) {
    Fd fd(StoreOpen(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() >= 0)
        StoreFlush(fd.get());
}

const char kTemporaryMark[] = ".tmp-";

// A name of this process's own beside the store: "store.xml.tmp-PID-N".
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned long> counter{0};
    return target + kTemporaryMark + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

struct FolderClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Removes the temporary files of writers that died before their rename
// (they hold settings, credentials among them). Called under the lock; a
// file whose writer still runs is left to it. A folder that cannot be
// listed keeps its leftovers, and the exchange goes on.
void RemoveDeadWritersFiles(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const std::string prefix =
        (slash == std::string::npos ? target : target.substr(slash + 1)) + kTemporaryMark;
    std::unique_ptr<DIR, FolderClose> dir(opendir(FolderOf(target).c_str()));
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name + prefix.size(), &end, 10);
        if (pid <= 0 || *end != '-' || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        unlinkat(dirfd(dir.get()), name, 0);
    }
}

} // namespace

FileStoreSession::FileStoreSession(std::string path, std::string samplePath)
    : path_(std::move(path)), samplePath_(std::move(samplePath)) {}

HRESULT FileStoreSession::Open(bool forWriting, bool mayCreate, const LockDeadline& deadline,
                               std::string* text, bool* created, std::string* why) {
    *created = false;
    text->clear();
    // Used by this Open alone: what it writes from may go after it.
    const TextSource knownText = std::move(knownText_);
    knownText_ = nullptr;
    HRESULT hr = FollowLinks(path_, &target_, why);
    if (FAILED(hr))
        return hr;
    for (int round = 0; round < kOpenRounds; ++round) {
        bool missing = false;
        hr = OpenStore(forWriting, deadline, &missing, why);
        if (FAILED(hr))
            return hr;
        if (!missing) {
            // Examined again: a writer holds the locks only now.
            struct stat now;
            if (fstat(storeFd_.get(), &now) != 0)
                return FileError(why, "examine", target_);
            identity_ = IdentityOf(now);
            unchanged_ = identity_.Proves(known_);
            // A store written just before (by the previous command of a
            // script, or by this process) is compared, not parsed again.
            if (!unchanged_ && identity_ == known_ && knownText) {
                hr = HoldsText(storeFd_.get(), knownText, target_, &unchanged_, why);
                if (FAILED(hr))
                    return hr;
                if (!unchanged_ && lseek(storeFd_.get(), 0, SEEK_SET) != 0)
                    return FileError(why, "read", target_);
            }
            return unchanged_
                       ? S_OK
                       : ReadAll(storeFd_.get(), now.st_size, "the store", target_, text, why);
        }
        if (!mayCreate) {
            hr = ReadSample(samplePath_, text, &missing, why);
            if (SUCCEEDED(hr) && missing)
                hr = Refusal(why, "the store " + target_ + " is missing and so is the sample " +
                                      "device " + samplePath_ + " to read in its place");
            return hr;
        }
        // Only a holder of the lock file creates the store.
        if (lockFd_.get() < 0) {
            hr = TakeLockFile(deadline, why);
            if (FAILED(hr))
                return hr;
        }
        bool raced = false;
        hr = CreateFromSample(&raced, why);
        if (FAILED(hr))
            return hr;
        *created = *created || !raced;
    }
    return Refusal(why, "the store " + target_ + " kept vanishing while it was being opened");
}

HRESULT FileStoreSession::TakeLockFile(const LockDeadline& deadline, std::string* why) {
    HRESULT hr = EnsureFolder(FolderOf(target_), why);
    if (SUCCEEDED(hr))
        hr = CheckFolder(FolderOf(target_), why);
    if (FAILED(hr))
        return hr;
    const std::string lockPath = target_ + ".lock";
    // Someone may remove the lock file between our open and our lock: then
    // ours is a lock nobody else sees, and we try again on the new file.
    for (;;) {
        lockFd_.reset(StoreOpen(lockPath.c_str(),
                                O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                0600));
        struct stat st;
        if (lockFd_.get() < 0 || fstat(lockFd_.get(), &st) != 0)
            return FileError(why, "open", lockPath);
        hr = CheckRegular(st, "the lock file", lockPath, why);
        if (SUCCEEDED(hr))
            hr = CheckNobodyElseWrites(st, "the lock file", lockPath, why);
        if (SUCCEEDED(hr))
            hr = Lock(lockFd_.get(), deadline, lockPath, target_, why);
        if (FAILED(hr)) {
            lockFd_.reset();
            return hr;
        }
        if (StillAtPath(lockFd_.get(), lockPath)) {
            RemoveDeadWritersFiles(target_);
            return S_OK;
        }
    }
}

// The file is checked before any lock file is made beside it.
HRESULT FileStoreSession::OpenStore(bool forWriting, const LockDeadline& deadline, bool* missing,
                                    std::string* why) {
    *missing = false;
    for (;;) {
        storeFd_.reset(OpenForReading(target_, false));
        if (storeFd_.get() < 0) {
            *missing = errno == ENOENT;
            if (*missing)
                return S_OK;
            if (errno == ELOOP)
                return Refusal(why, "the store " + target_ +
                                        " became a symbolic link while it was being opened");
            return FileError(why, "open", target_);
        }
        if (fstat(storeFd_.get(), &stored_) != 0)
            return FileError(why, "examine", target_);
        const std::string named = path_ == target_ ? path_ : path_ + " (linked to " + target_ + ")";
        HRESULT hr = CheckRegular(stored_, "the store", named, why);
        if (SUCCEEDED(hr))
            hr = CheckNobodyElseWrites(stored_, "the store", named, why);
        if (SUCCEEDED(hr))
            hr = CheckFolder(FolderOf(target_), why);
        if (SUCCEEDED(hr) && forWriting && !(stored_.st_mode & S_IWUSR))
            hr = Refusal(why, "the store " + named + " is read-only (mode " +
                                  Octal(stored_.st_mode) + "): nothing is changed");
        if (FAILED(hr) || !forWriting)
            return hr;
        if (lockFd_.get() < 0) {
            hr = TakeLockFile(deadline, why);
            if (FAILED(hr))
                return hr;
        }
        // The store file is locked too, so that a writer who came in through
        // a removed lock file still waits for the one before it.
        hr = Lock(storeFd_.get(), deadline, target_, target_, why);
        if (FAILED(hr))
            return hr;
        if (StillAtPath(storeFd_.get(), target_))
            return S_OK;
    }
}

HRESULT FileStoreSession::CreateFromSample(bool* raced, std::string* why) {
    *raced = false;
    std::string sample;
    bool missing = false;
    HRESULT hr = ReadSample(samplePath_, &sample, &missing, why);
    if (SUCCEEDED(hr) && missing)
        hr = Refusal(why, "the store " + target_ + " is missing and the sample device " +
                              samplePath_ + " to create it from is not there");
    if (FAILED(hr))
        return hr;
    SettingsList settings;
    std::string reason;
    hr = ParseStoreText(sample, &settings, &reason);
    if (hr == CFGMGR_E_BAD_XML)
        return Refusal(why,
                       "the sample device " + samplePath_ + " is not a settings store: " + reason);
    if (FAILED(hr))
        return hr;
    const std::string folder = FolderOf(target_);
    std::string temp;
    hr = WriteTemporary(
        [&settings](const TextWriter& write) { return FormatStoreText(settings, write); }, 0600,
        static_cast<gid_t>(-1), &temp, why);
    if (FAILED(hr))
        return hr;
    // A new name, never a replacement: a store made meanwhile is kept.
    const int linked = StoreLink(temp.c_str(), target_.c_str());
    const int err = errno;
    unlink(temp.c_str());
    if (linked != 0 && err == EEXIST) {
        *raced = true;
        return S_OK;
    }
    errno = err;
    if (linked != 0)
        return FileError(why, "create", target_);
    FlushFolderQuietly(folder);
    return S_OK;
}

HRESULT FileStoreSession::WriteTemporary(const TextSource& source, mode_t mode, gid_t group,
                                         std::string* temp, std::string* why) {
    Fd fd;
    for (int tries = 0; fd.get() < 0; ++tries) {
        *temp = TemporaryName(target_);
        fd.reset(
            StoreOpen(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0 && (errno != EEXIST || tries == 100))
            return FileError(why, "create", *temp);
    }
    HRESULT hr = S_OK;
    struct stat st;
    if (fstat(fd.get(), &st) != 0)
        hr = FileError(why, "examine", *temp);
    // A group we cannot give the file gets no access at all.
    if (SUCCEEDED(hr) && group != static_cast<gid_t>(-1) && st.st_gid != group &&
        StoreChown(fd.get(), static_cast<uid_t>(-1), group) != 0)
        mode &= ~static_cast<mode_t>(S_IRWXG);
    if (SUCCEEDED(hr) && StoreChmod(fd.get(), mode) != 0)
        hr = FileError(why, "set the mode of", *temp);
    size_t written = 0;
    auto write = [&](std::string_view piece) {
        written += piece.size();
        if (written > kMaxStoreBytes)
            return Refusal(why, "the settings would make the store " + target_ + " larger than " +
                                    std::to_string(kMaxStoreBytes >> 20) + " MiB");
        return WriteAll(fd.get(), piece, *temp, why);
    };
    if (SUCCEEDED(hr)) {
        // The temporary file goes on every path, running out of memory too.
        try {
            hr = source(write);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(hr) && StoreFlush(fd.get()) != 0)
        hr = FileError(why, "flush", *temp);
    if (FAILED(hr))
        unlink(temp->c_str());
    return hr;
}

HRESULT FileStoreSession::Replace(const TextSource& source, std::string* why) {
    if (storeFd_.get() < 0 || lockFd_.get() < 0) {
        *why = "the store " + target_ + " was not opened for writing";
        return E_UNEXPECTED;
    }
    // Nothing after the rename may allocate: the change is committed then.
    const std::string folder = FolderOf(target_);
    std::string temp;
    HRESULT hr = WriteTemporary(source, stored_.st_mode & 0777, stored_.st_gid, &temp, why);
    if (FAILED(hr))
        return hr;
    if (StoreRename(temp.c_str(), target_.c_str()) != 0) {
        hr = FileError(why, "rename " + temp + " to", target_);
        unlink(temp.c_str());
        return hr;
    }
    // Our lock keeps the file we renamed in place; without its identity it
    // is simply read again next time.
    struct stat written;
    identity_ = stat(target_.c_str(), &written) == 0 ? IdentityOf(written) : FileIdentity();
    FlushFolderQuietly(folder);
    return S_OK;
}

} // namespace cfgmgr
} // namespace devplatform
