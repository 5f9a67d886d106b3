// One exchange's hold on a store file. A writer holds the lock file beside
// the store and a lock on the store file itself, each checked after locking
// to be the file still at its path; readers take no lock, since every
// change replaces the file atomically. A symlinked store is followed and its
// target replaced in its own folder; files and folders that another user
// could have written are refused.
#ifndef DEVPLATFORM_CFGMGR_FILE_STORE_H
#define DEVPLATFORM_CFGMGR_FILE_STORE_H

#include "store_text.h"

#include <devplatform/holders.h>
#include <devplatform/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/stat.h>

namespace devplatform {
namespace cfgmgr {

// What tells one version of the store file from another: a file read is
// the one read before while all of these are the same. A time within a
// clock step of the moment it was seen proves nothing: a second write in
// that step could leave the same time (settled is false then).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    time_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    bool settled = false;
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               mtimeSeconds == o.mtimeSeconds && mtimeNanoseconds == o.mtimeNanoseconds;
    }
    // The file is provably still the version known.
    bool Proves(const FileIdentity& known) const { return known.settled && *this == known; }
};

// The largest store text read or written.
constexpr size_t kMaxStoreBytes = size_t(256) << 20;

// When waiting for a lock ends. One exchange waits for all its locks
// within the one timeout it was given.
struct LockDeadline {
    bool infinite;
    std::chrono::steady_clock::time_point at;
};
// timeoutMs from now; negative: no end.
inline LockDeadline DeadlineAfter(LONG timeoutMs) {
    return {timeoutMs < 0, std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)};
}

// Writes a text through the writer it is given (FormatStoreText, say).
typedef std::function<HRESULT(const TextWriter& write)> TextSource;

class FileStoreSession {
public:
    FileStoreSession(std::string path, std::string samplePath);
    FileStoreSession(const FileStoreSession&) = delete;
    FileStoreSession& operator=(const FileStoreSession&) = delete;

    // Reads the store, locked when writing, waiting for the locks until the
    // deadline (CFGMGR_E_OBJECT_BUSY after it). A missing store is made from the sample device when
    // mayCreate, else the sample is read in its place. CFGMGR_E_TRANSACTION_FAILED with the reason
    // in *why for file errors and refused files.
    HRESULT Open(bool forWriting, bool mayCreate, const LockDeadline& deadline, std::string* text,
                 bool* created, std::string* why);
    // Replaces the store's text atomically, keeping its mode and group;
    // needs Open(forWriting). The text is what source hands its writer.
    HRESULT Replace(const TextSource& source, std::string* why);

    // Before Open: a version read or written before, and what writes the
    // text of the settings held for it. Open then reads no text when the
    // store is still that version, and says so with unchanged(): proven by
    // its identity, or, while its time proves nothing yet, by holding that
    // text byte for byte. The next Open alone uses them.
    void Expect(const FileIdentity& known, TextSource knownText) {
        known_ = known;
        knownText_ = std::move(knownText);
    }
    bool unchanged() const { return unchanged_; }
    // The version Open found or Replace wrote.
    const FileIdentity& identity() const { return identity_; }

private:
    HRESULT TakeLockFile(const LockDeadline& deadline, std::string* why);
    HRESULT OpenStore(bool forWriting, const LockDeadline& deadline, bool* missing,
                      std::string* why);
    HRESULT CreateFromSample(bool* raced, std::string* why);
    HRESULT WriteTemporary(const TextSource& source, mode_t mode, gid_t group, std::string* temp,
                           std::string* why);

    std::string path_;   // as given
    std::string target_; // path_ with its symbolic links followed
    std::string samplePath_;
    Fd lockFd_;
    Fd storeFd_;
    struct stat stored_ {};
    FileIdentity known_;
    TextSource knownText_;
    FileIdentity identity_;
    bool unchanged_ = false;
};

} // namespace cfgmgr
} // namespace devplatform

#endif
