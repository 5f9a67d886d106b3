// A settings store in a file of a fresh temporary folder, for the tests
// that watch the file's bytes.
#ifndef TESTS_FAULTS_STORE_FILES_H
#define TESTS_FAULTS_STORE_FILES_H

#include "library/library_fixture.h"

#include <string>

namespace faults {

class StoreFolder {
public:
    StoreFolder();
    ~StoreFolder();
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;
    // The store file, made holding xml, and the emulator told to use it.
    const std::string& UseStore(const std::string& xml);
    const std::string& store() const { return store_; }

private:
    std::string folder_;
    std::string store_;
};

// The library suites' fixture with a folder of its own for the store.
class StoreFolderTest : public LibraryTest {
protected:
    StoreFolder folder_;
};

// Selects entry %s of collection %s.
extern const WCHAR* const kEntryTemplate;

std::string FileBytes(const std::string& path);

} // namespace faults

#endif
