// The baselines' store file: parsed, and kept while the file is provably the
// one parsed, the rule the emulator follows between exchanges: same device,
// inode, size and modification time, a time not of the last clock step.
#ifndef CMUTILS_BENCH_HELD_STORE_H
#define CMUTILS_BENCH_HELD_STORE_H

#include "baseline.h"

#include <devplatform/holders.h>

#include <memory>
#include <string>
#include <sys/stat.h>

namespace bench {

class HeldStore {
public:
    explicit HeldStore(std::string path) : path_(std::move(path)) {}

    // Takes the lock beside the file (exclusive when writing) and makes
    // doc() the file's settings: the held parse while the file has the same
    // device, inode, size and modification time, else a fresh read.
    bool Open(bool forWriting);
    xmlDocPtr doc() const { return doc_.get(); }
    // Writes doc() to a temporary file, flushes it, renames it over the file,
    // flushes the folder, and holds the new file's identity.
    bool Commit();
    void Close() { lock_.reset(); }

private:
    std::string path_;
    std::unique_ptr<devplatform::Fd> lock_;
    XmlPtr<xmlDoc> doc_;
    struct stat seen_ = {};
    bool settled_ = false;
};

} // namespace bench

#endif
