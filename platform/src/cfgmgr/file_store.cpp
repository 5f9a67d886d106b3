#include "file_store.h"

#include "file_ops.h"
#include "settings_tree.h"
#include "store_text.h"

#include <devplatform/errors.h>
#include <devplatform/holders.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace devplatform {
namespace cfgmgr {

namespace {

using devplatform::Fd;

HRESULT FileError(std::string* why, const std::string& what, const std::string& path) {
    *why = "cannot " + what + " " + path + ": " + std::strerror(errno);
    return CFGMGR_E_TRANSACTION_FAILED;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates missing folders owner-only, since the store holds credentials.
HRESULT EnsureFolder(const std::string& folder, std::string* why) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_OK;
    if (errno != ENOENT)
        return FileError(why, "reach folder", folder);
    std::string parent = FolderOf(folder);
    if (parent != folder) {
        HRESULT hr = EnsureFolder(parent, why);
        if (FAILED(hr))
            return hr;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return FileError(why, "create folder", folder);
    return S_OK;
}

// Coarse file clocks step by at most a tick (10 ms at the slowest);
// ten of them leave room.
const long long kClockStepNanoseconds = 100 * 1000 * 1000;

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.mtimeSeconds = st.st_mtim.tv_sec;
    id.mtimeNanoseconds = st.st_mtim.tv_nsec;
    struct timespec now;
    const long long billion = 1000 * 1000 * 1000;
    id.settled = clock_gettime(CLOCK_REALTIME, &now) == 0 &&
                 (now.tv_sec - st.st_mtim.tv_sec) * billion + (now.tv_nsec - st.st_mtim.tv_nsec) >
                     kClockStepNanoseconds;
    return id;
}

HRESULT Identify(int fd, FileIdentity* identity, const std::string& path, std::string* why) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return FileError(why, "inspect", path);
    *identity = IdentityOf(st);
    return S_OK;
}

// *missing is set instead of failing when the file does not exist. With
// identity, the file's version goes there, and a file still at the version
// known is not read (*text stays empty).
HRESULT ReadWhole(const std::string& path, std::string* text, bool* missing, std::string* why,
                  FileIdentity* identity = nullptr, const FileIdentity* known = nullptr) {
    text->clear();
    Fd fd(StoreOpen(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    *missing = fd.get() < 0 && errno == ENOENT;
    if (*missing)
        return S_OK;
    if (fd.get() < 0)
        return FileError(why, "open", path);
    if (identity) {
        HRESULT hr = Identify(fd.get(), identity, path, why);
        if (FAILED(hr) || (known && identity->Proves(*known)))
            return hr;
    }
    char buffer[16384];
    for (;;) {
        ssize_t got = StoreRead(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileError(why, "read", path);
        if (got == 0)
            return S_OK;
        text->append(buffer, static_cast<size_t>(got));
    }
}

HRESULT WriteAll(int fd, const std::string& text, const std::string& path, std::string* why) {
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

} // namespace

FileStoreSession::FileStoreSession(std::string path, std::string samplePath)
    : path_(std::move(path)), samplePath_(std::move(samplePath)) {}

FileStoreSession::~FileStoreSession() {
    if (lockFd_ >= 0)
        close(lockFd_);
}

HRESULT FileStoreSession::Lock(int operation, LONG timeoutMs, std::string* why) {
    const std::string lockPath = path_ + ".lock";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (StoreLock(lockFd_, operation | (timeoutMs < 0 ? 0 : LOCK_NB)) == 0)
            return S_OK;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return FileError(why, "lock", lockPath);
        if (timeoutMs < 0 || std::chrono::steady_clock::now() >= deadline) {
            *why = "the store " + path_ + " stayed locked by another exchange";
            return CFGMGR_E_OBJECT_BUSY;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

HRESULT FileStoreSession::Open(bool forWriting, bool mayCreate, LONG timeoutMs, std::string* text,
                               bool* created, std::string* why) {
    *created = false;
    HRESULT hr = EnsureFolder(FolderOf(path_), why);
    if (FAILED(hr))
        return hr;
    const std::string lockPath = path_ + ".lock";
    lockFd_ = StoreOpen(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return FileError(why, "open", lockPath);
    hr = Lock(forWriting ? LOCK_EX : LOCK_SH, timeoutMs, why);
    bool missing = false;
    if (SUCCEEDED(hr))
        hr = ReadWhole(path_, text, &missing, why, &identity_, &known_);
    unchanged_ = SUCCEEDED(hr) && !missing && identity_.Proves(known_);
    if (FAILED(hr) || !missing)
        return hr;
    if (!mayCreate)
        return ReadWhole(samplePath_, text, &missing, why);
    // Creating needs the exclusive lock; another process may create it meanwhile.
    if (!forWriting) {
        hr = Lock(LOCK_EX, timeoutMs, why);
        if (SUCCEEDED(hr))
            hr = ReadWhole(path_, text, &missing, why, &identity_);
        if (FAILED(hr) || !missing)
            return hr;
    }
    hr = CreateFromSample(text, why);
    *created = SUCCEEDED(hr);
    return hr;
}

HRESULT FileStoreSession::CreateFromSample(std::string* text, std::string* why) {
    bool missing = false;
    std::string sample;
    HRESULT hr = ReadWhole(samplePath_, &sample, &missing, why);
    if (FAILED(hr))
        return hr;
    if (missing) {
        *why = "the store " + path_ + " is missing and the sample device " + samplePath_ +
               " to create it from is not there";
        return CFGMGR_E_TRANSACTION_FAILED;
    }
    SettingsList settings;
    std::string reason;
    hr = ParseStoreText(sample, &settings, &reason);
    if (hr == CFGMGR_E_BAD_XML) {
        *why = "the sample device " + samplePath_ + " is not a settings store: " + reason;
        return CFGMGR_E_TRANSACTION_FAILED;
    }
    if (FAILED(hr))
        return hr;
    *text = FormatStoreText(settings);
    return Replace(*text, why);
}

HRESULT FileStoreSession::Replace(const std::string& text, std::string* why) {
    const std::string folder = FolderOf(path_);
    const std::string temp = path_ + ".tmp";
    HRESULT hr = S_OK;
    {
        // Only the exclusive lock holder writes, so a leftover is a dead writer's;
        // a fresh file of our own is made in its place, never one found there.
        unlink(temp.c_str());
        Fd fd(StoreOpen(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0)
            return FileError(why, "create", temp);
        if (fchmod(fd.get(), 0600) != 0)
            hr = FileError(why, "restrict", temp);
        if (SUCCEEDED(hr))
            hr = WriteAll(fd.get(), text, temp, why);
        if (SUCCEEDED(hr) && StoreFlush(fd.get()) != 0)
            hr = FileError(why, "flush", temp);
        // The rename keeps the file's device, inode, size and time.
        if (SUCCEEDED(hr))
            hr = Identify(fd.get(), &identity_, temp, why);
    }
    if (SUCCEEDED(hr) && StoreRename(temp.c_str(), path_.c_str()) != 0)
        hr = FileError(why, "rename " + temp + " to", path_);
    if (FAILED(hr)) {
        unlink(temp.c_str());
        return hr;
    }
    FlushFolderQuietly(folder);
    return S_OK;
}

} // namespace cfgmgr
} // namespace devplatform
