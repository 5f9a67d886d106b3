/*
 * Keeps a store file's parsed document between exchanges and decides from stat data whether it may
 * be used again. Open locks, compares and, if needed, reads; Commit belongs between Open(true) and
 * Close, and records the new file's identity so that the next Open can keep the document.
 */
#include "held_store.h"

#include "store_files.h"

#include <ctime>
#include <fcntl.h>
#include <sys/file.h>

namespace bench {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A time within a clock step (100 ms, as the emulator allows) of the moment
// it was seen proves nothing.
bool Settled(const struct stat& st) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Modified at 10.95 s and seen at 11.00 s gives 50 ms, not settled, so the next Open parses
    // again.
    return (now.tv_sec - st.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_mtim.tv_nsec) >
           100000000LL;
}

} // namespace

bool HeldStore::Open(bool forWriting) {
    lock_.reset(
        new devplatform::Fd(open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)));
    if (lock_->get() < 0 || flock(lock_->get(), forWriting ? LOCK_EX : LOCK_SH) != 0)
        return false;
    // Taken before reading, so a change made during the read shows as a difference next time.
    struct stat now;
    if (stat(path_.c_str(), &now) != 0)
        return false;
    if (doc_ && settled_ && SameFile(now, seen_))
        return true;
    std::string text;
    if (!ReadFile(path_, &text))
        return false;
    doc_ = ParseXml(text);
    seen_ = now;
    settled_ = Settled(now);
    return doc_ != nullptr;
}

bool HeldStore::Commit() {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc_.get(), &text, &size);
    const bool written =
        text && ReplaceFileDurably(path_, std::string(reinterpret_cast<const char*>(text),
                                                      static_cast<size_t>(size)));
    xmlFree(text);
    if (!written || stat(path_.c_str(), &seen_) != 0)
        return false;
    settled_ = Settled(seen_);
    return true;
}

} // namespace bench
