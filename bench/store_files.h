// The store file of the file-store benchmarks.
#ifndef CMUTILS_BENCH_STORE_FILES_H
#define CMUTILS_BENCH_STORE_FILES_H

#include <string>

namespace bench {

// Seeds a store file with the workload of n entries and points the
// emulator at it; the file and its companions go with this object.
class StoreFile {
public:
    explicit StoreFile(int n);
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Whole-file helpers on a real descriptor; false on any failure.
bool WriteFile(const std::string& path, const std::string& text);
bool ReadFile(const std::string& path, std::string* text);
// Gives the file a modification time it never had, so that whatever was
// read of it before is provably stale.
bool MarkChanged(const std::string& path);
// Writes bytes to path.tmp, flushes it, renames it to path, flushes the folder.
bool ReplaceFileDurably(const std::string& path, const std::string& bytes);

} // namespace bench

#endif
