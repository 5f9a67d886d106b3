// One exchange's hold on a store file: a lock on the file beside it, the
// text read under that lock, and an atomic replace under the same lock.
#ifndef DEVPLATFORM_CFGMGR_FILE_STORE_H
#define DEVPLATFORM_CFGMGR_FILE_STORE_H

#include <devplatform/types.h>

#include <string>
#include <sys/types.h>

namespace devplatform {
namespace cfgmgr {

// What tells one version of the store file from another: a file read under
// the lock is the one read before while all of these are the same. A time
// within a clock step of the moment it was seen proves nothing: a second
// write in that step could leave the same time (settled is false then).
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

class FileStoreSession {
public:
    FileStoreSession(std::string path, std::string samplePath);
    ~FileStoreSession();
    FileStoreSession(const FileStoreSession&) = delete;
    FileStoreSession& operator=(const FileStoreSession&) = delete;

    // Locks the store (exclusively when writing or creating it) waiting at
    // most timeoutMs (negative: as long as it takes; CFGMGR_E_OBJECT_BUSY
    // after that) and reads it. A missing store is made from the sample
    // device when mayCreate, else the sample is read in its place.
    // CFGMGR_E_TRANSACTION_FAILED with the reason in *why for file errors.
    HRESULT Open(bool forWriting, bool mayCreate, LONG timeoutMs, std::string* text, bool* created,
                 std::string* why);
    // Replaces the store's text atomically; needs Open(forWriting).
    HRESULT Replace(const std::string& text, std::string* why);

    // Before Open: a version read before. Open then reads no text when the
    // store is still that version, and says so with unchanged().
    void Expect(const FileIdentity& known) { known_ = known; }
    bool unchanged() const { return unchanged_; }
    // The version Open found or Replace wrote.
    const FileIdentity& identity() const { return identity_; }

private:
    HRESULT Lock(int operation, LONG timeoutMs, std::string* why);
    HRESULT CreateFromSample(std::string* text, std::string* why);

    std::string path_;
    std::string samplePath_;
    int lockFd_ = -1;
    FileIdentity known_;
    FileIdentity identity_;
    bool unchanged_ = false;
};

} // namespace cfgmgr
} // namespace devplatform

#endif
