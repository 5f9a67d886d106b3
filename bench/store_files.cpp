/*
 * Puts the benchmarks' settings store on disk and reads, writes and replaces whole files through
 * raw descriptors. Building a StoreFile writes the generated text, back-dates it and then points
 * the emulator at the path; destroying it removes the file and its companions. The free helpers
 * need just a path, so they also work on files no StoreFile made.
 */
#include "store_files.h"

#include "ops.h"
#include "workload.h"

#include <devplatform/control.h>
#include <devplatform/holders.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

using devplatform::Fd;

// write may take fewer bytes than offered, so the loop resumes at done until nothing is left; an
// empty text succeeds without a call.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace

std::string Filled(const char* query, const std::string& name) {
    std::string out = query;
    // A query without a %s comes back unchanged, and a second %s would stay in place.
    size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, name);
    return out;
}

std::string BenchFolder() {
    const char* folder = std::getenv("CMUTILS_BENCH_DIR");
    return folder && *folder ? folder : ".";
}

StoreFile::StoreFile(int n) : path_(BenchFolder() + "/bench-store-" + std::to_string(n) + ".xml") {
    WriteFile(path_, StoreText(n));
    // Last written a minute ago, as a user's store is.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 60, 0}};
    utimensat(AT_FDCWD, path_.c_str(), times, 0);
    devplatform::UseFileStore(path_);
}

StoreFile::~StoreFile() {
    for (const char* suffix : {"", ".lock", ".tmp"})
        std::remove((path_ + suffix).c_str());
}

bool WriteFile(const std::string& path, const std::string& text) {
    Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return fd.get() >= 0 && WriteAll(fd.get(), text);
}

bool ReadFile(const std::string& path, std::string* text) {
    // Cleared first, so a failed open leaves no old text; a read error midway leaves the bytes
    // read so far.
    text->clear();
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    char buffer[16384];
    for (;;) {
        ssize_t got = read(fd.get(), buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        text->append(buffer, static_cast<size_t>(got));
    }
}

bool MarkChanged(const std::string& path) {
    static long long changes = 0;
    ++changes;
    // The counter becomes a nanosecond offset: the first call sets 1000000000 s + 1 ns, the second
    // + 2 ns.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(1000000000 + changes / 1000000000),
                                       static_cast<long>(changes % 1000000000)}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool ReplaceFileDurably(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".tmp";
    {
        Fd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        // The bytes must reach the disk before the rename, or a crash could leave path naming an
        // incomplete file.
        if (fd.get() < 0 || !WriteAll(fd.get(), bytes) || fsync(fd.get()) != 0)
            return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0)
        return false;
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The rename is a change to the folder, which needs a flush of its own.
    return dir.get() >= 0 && fsync(dir.get()) == 0;
}

} // namespace bench
