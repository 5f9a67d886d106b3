/*
 * Gives a test its own temporary folder, writes store text there, points the emulator at it, and
 * removes the folder at the end.
 */
#include "store_files.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace faults {

StoreFolder::StoreFolder() {
    // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "cmutils-faults-XXXXXX");
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    store_ = folder_ + "/store.xml";
}

StoreFolder::~StoreFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

const std::string& StoreFolder::UseStore(const std::string& xml) {
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // the emulator is given the path.
    std::ofstream(store_, std::ios::binary | std::ios::trunc) << xml;
    EXPECT_EQ(devplatform::UseFileStore(store_), S_OK);
    return store_;
}

const WCHAR* const kEntryTemplate =
    W(u"//characteristic[@type=\"%s\"]/characteristic[@type=\"%s\"]");

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace faults
