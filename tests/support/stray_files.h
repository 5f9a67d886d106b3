// What a store exchange left beside the store besides the store and its lock
// file: a writer's temporary files, which must not outlive the exchange.
#ifndef TESTS_SUPPORT_STRAY_FILES_H
#define TESTS_SUPPORT_STRAY_FILES_H

#include <filesystem>
#include <string>

// The names, space-separated; empty when there are none.
inline std::string StrayFiles(const std::string& store) {
    const std::filesystem::path path(store);
    const std::string name = path.filename().string();
    std::string stray;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const std::string other = entry.path().filename().string();
        if (other != name && other != name + ".lock" && other.rfind(name + ".", 0) == 0)
            stray += (stray.empty() ? "" : " ") + other;
    }
    return stray;
}

#endif
