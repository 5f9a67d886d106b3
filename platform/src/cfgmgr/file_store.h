// One exchange's hold on a store file: a lock on the file beside it, the
// text read under that lock, and an atomic replace under the same lock.
#ifndef DEVPLATFORM_CFGMGR_FILE_STORE_H
#define DEVPLATFORM_CFGMGR_FILE_STORE_H

#include <devplatform/types.h>

#include <string>

namespace devplatform {
namespace cfgmgr {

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

private:
    HRESULT Lock(int operation, LONG timeoutMs, std::string* why);
    HRESULT CreateFromSample(std::string* text, std::string* why);

    std::string path_;
    std::string samplePath_;
    int lockFd_ = -1;
};

} // namespace cfgmgr
} // namespace devplatform

#endif
