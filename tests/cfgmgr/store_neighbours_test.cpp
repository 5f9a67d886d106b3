// The store among other people's files: special files at its path, links,
// files and folders someone else could write, read-only stores, and lock
// files that are removed or replaced under a writer.
#include "cfgmgr_fixture.h"
#include "store_documents.h"

#include "platform/holders.h"
#include "support/stray_files.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using cfgtest::ReadFile;
using cfgtest::Submit;
using cfgtest::WriteFile;

using cfgtest::kProxyChange;
using cfgtest::kProxyQuery;
using cfgtest::kProxyStore;
// Somebody else, for the tests that can hand a file to another user.
const uid_t kOtherUser = 65534;

// Puts the store in awkward surroundings and checks that an exchange either works on the right
// file or refuses with a reason naming the culprit. The tests arrange special files, symbolic
// links, loosened modes, other owners and held locks around one path, then submit a query or a
// change and look at what is on disk. Several also check where the lock file is or is not made,
// since that shows how far a refused exchange got and which path writers agree on.
class StoreNeighbours : public LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(devplatform::UseFileStore(store_), S_OK);
    }
    // The exchange refused with a reason naming the file and saying what
    // is wrong with it.
    static void ExpectRefused(const char* submission, const std::string& file,
                              const std::string& reason) {
        EXPECT_EQ(Submit(submission).hr, CFGMGR_E_TRANSACTION_FAILED);
        const std::string why = devplatform::LastCfgError();
        EXPECT_NE(why.find(file), std::string::npos) << why;
        EXPECT_NE(why.find(reason), std::string::npos) << why;
    }

    EnvSetting sample_{"CMUTILS_SAMPLE_DEVICE", CMUTILS_SAMPLE_DEVICE_SOURCE};
    cfgtest::TempFolder folder_;
    // Built from folder_, so it must stay declared after it. It lies directly in the temporary
    // folder, and no folders need making first.
    std::string store_ = folder_ / "store.xml";
};

TEST_F(StoreNeighbours, OnlyARegularFileIsReadAndNothingIsMadeBesideAnother) {
    const struct {
        const char* name;
        std::function<int(const std::string&)> make;
    } cases[] = {
        // Opened blocking, a FIFO would hold the exchange forever.
        {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600); }},
        {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700); }},
        // Read whole, an endless device would use up the memory.
        {"link to /dev/zero", [](const std::string& p) { return symlink("/dev/zero", p.c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.make(store_), 0);
        // The space after the path makes the reason name the store itself; a message about
        // store.xml.lock would not match.
        for (const char* submission : {kProxyQuery, kProxyChange})
            ExpectRefused(submission, store_ + " ", "is not a regular file");
        std::string xml;
        EXPECT_EQ(devplatform::ReadStoreXml(&xml), CFGMGR_E_TRANSACTION_FAILED);
        EXPECT_FALSE(cfgtest::FileExists(store_ + ".lock"));
        // A lock file goes beside the file a link leads to, so for the link to the device this is
        // where a stray one would appear.
        EXPECT_FALSE(cfgtest::FileExists("/dev/zero.lock"));
        std::error_code ignored;
        // Removes the link and not its target, and frees the path for the next case.
        std::filesystem::remove(store_, ignored);
    }
}

TEST_F(StoreNeighbours, ALinkedStoreIsFollowedAndItsTargetReplacedInItsOwnFolder) {
    ASSERT_EQ(mkdir((folder_ / "real").c_str(), 0700), 0);
    const std::string target = folder_ / "real/store.xml";
    // The relative target is resolved from the folder the link is in, not from the working
    // directory. The unseeded case has a link that leads nowhere yet, so the store must be made at
    // its far end.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link, what it holds
        bool seeded;
    } cases[] = {
        {"relative link", {{store_, "real/store.xml"}}, true},
        {"chain of links",
         {{store_, folder_ / "middle.xml"}, {folder_ / "middle.xml", target}},
         true},
        {"link to a store yet to be made", {{store_, "real/store.xml"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.seeded)
            WriteFile(target, kProxyStore);
        for (const auto& link : c.links)
            ASSERT_EQ(symlink(link.second.c_str(), link.first.c_str()), 0);
        ASSERT_EQ(Submit(kProxyChange).hr, S_OK) << devplatform::LastCfgError();
        EXPECT_EQ(devplatform::StoreWasCreated(), !c.seeded);
        struct stat st;
        // lstat looks at the link itself. Renaming a new file onto the link's own path would have
        // turned it into a regular file and left the target with the old settings.
        ASSERT_EQ(lstat(store_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        EXPECT_NE(ReadFile(target).find("proxy2.example.org:3128"), std::string::npos);
        // With the lock beside the target, writers who come through a link and writers who use the
        // real path meet at the same lock.
        EXPECT_TRUE(cfgtest::FileExists(target + ".lock"));
        EXPECT_FALSE(cfgtest::FileExists(store_ + ".lock"));
        EXPECT_EQ(StrayFiles(target), "");
        EXPECT_EQ(StrayFiles(store_), "");
        for (const auto& link : c.links)
            ASSERT_EQ(unlink(link.first.c_str()), 0);
        // The target goes too, so that the unseeded case really finds none.
        ASSERT_EQ(unlink(target.c_str()), 0);
    }
    // The link names itself, so following it has no end; the exchange must give up with a reason
    // instead of looping.
    ASSERT_EQ(symlink("store.xml", store_.c_str()), 0);
    ExpectRefused(kProxyQuery, store_, "symbolic links");
}

TEST_F(StoreNeighbours, FilesAndFoldersSomebodyElseCouldWriteAreRefused) {
    const std::string inner = folder_ / "shared";
    const std::string store = inner + "/store.xml";
    // The file column says which path the reason must name. Where a sticky folder is shared and
    // the store also has another owner, both are at fault and the store is the one reported. That
    // case joins its two calls with |, so a failure of either makes the result nonzero.
    const struct {
        const char* name;
        bool needsRoot;
        std::function<int()> loosen;
        std::string file;
        const char* reason;
    } cases[] = {
        {"group-writable store", false, [&] { return chmod(store.c_str(), 0620); }, store,
         "writable by group or others (mode 0620)"},
        {"world-writable store", false, [&] { return chmod(store.c_str(), 0602); }, store,
         "writable by group or others"},
        {"world-writable folder", false, [&] { return chmod(inner.c_str(), 0777); }, inner,
         "writable by group or others (mode 0777); not used until that is taken away"},
        {"shared sticky folder", false, [&] { return chmod(inner.c_str(), 01777); }, inner,
         "writable by group or others (mode 1777); keep the store in a folder of your own"},
        {"store of another user in a sticky shared folder", true,
         [&] { return chmod(inner.c_str(), 01777) | chown(store.c_str(), kOtherUser, -1); }, store,
         "owned by another user (uid 65534)"},
        {"store of another user", true, [&] { return chown(store.c_str(), kOtherUser, -1); }, store,
         "owned by another user (uid 65534)"},
        {"folder of another user", true, [&] { return chown(inner.c_str(), kOtherUser, -1); },
         inner, "owned by another user"},
    };
    ASSERT_EQ(devplatform::UseFileStore(store), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another user takes root, so these cases are passed over for everyone
        // else.
        if (c.needsRoot && geteuid() != 0)
            continue;
        // Made anew for each case, because the loosened modes and owners of the previous one must
        // not carry over.
        ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
        WriteFile(store, kProxyStore);
        ASSERT_EQ(c.loosen(), 0);
        for (const char* submission : {kProxyQuery, kProxyChange})
            ExpectRefused(submission, c.file, c.reason);
        EXPECT_EQ(ReadFile(store), kProxyStore);
        // The refusal comes before any lock file is made, so nothing is left in a folder that
        // others can write to.
        EXPECT_FALSE(cfgtest::FileExists(store + ".lock"));
        std::filesystem::remove_all(inner);
    }
}

TEST_F(StoreNeighbours, AReadOnlyStoreIsReadButNeverWritten) {
    WriteFile(store_, kProxyStore);
    ASSERT_EQ(chmod(store_.c_str(), 0400), 0);
    ASSERT_EQ(Submit(kProxyQuery).hr, S_OK) << devplatform::LastCfgError();
    // Replacing a file by rename needs write permission on its folder, not on the file, so the
    // system would let this change through. The refusal has to come from a look at the mode, which
    // also holds for root.
    ExpectRefused(kProxyChange, store_, "is read-only (mode 0400)");
    EXPECT_EQ(ReadFile(store_), kProxyStore);
    EXPECT_EQ(cfgtest::FileMode(store_), 0400u);
}

TEST_F(StoreNeighbours, AReaderMakesNoFileSoAFolderItCannotWriteIsNoObstacle) {
    WriteFile(store_, kProxyStore);
    // Takes away the right to create files in the folder. Root is not bound by this, so for root
    // the missing lock file checked below is the real evidence.
    ASSERT_EQ(chmod(folder_.path().c_str(), 0500), 0);
    EXPECT_EQ(Submit(kProxyQuery).hr, S_OK) << devplatform::LastCfgError();
    std::string xml;
    EXPECT_EQ(devplatform::ReadStoreXml(&xml), S_OK);
    EXPECT_FALSE(cfgtest::FileExists(store_ + ".lock"));
    // Gives write permission back, without which an ordinary user could not delete the folder's
    // contents afterwards.
    ASSERT_EQ(chmod(folder_.path().c_str(), 0700), 0);
}

TEST_F(StoreNeighbours, ARewriteKeepsTheGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give the store a group of its choice";
    WriteFile(store_, kProxyStore);
    ASSERT_EQ(chmod(store_.c_str(), 0640), 0);
    // The -1 leaves the owner alone. A newly created file does not take its group from the one it
    // replaces, so the rewrite has to hand group 4321 on itself.
    ASSERT_EQ(chown(store_.c_str(), -1, 4321), 0);
    ASSERT_EQ(Submit(kProxyChange).hr, S_OK) << devplatform::LastCfgError();
    struct stat st;
    ASSERT_EQ(stat(store_.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 4321u);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Returns the descriptor that carries the lock. The caller owns it, and closing it is what
// releases the lock.
int LockedFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    return fd;
}

// The writer waits on the lock file it opened; meanwhile that file is
// replaced by another, which is held too. Having the old one is then no
// turn at all.
TEST_F(StoreNeighbours, AWriterWhoseLockFileWasReplacedWaitsForTheNewOne) {
    WriteFile(store_, kProxyStore);
    const std::string lock = store_ + ".lock";
    const int old = LockedFile(lock);
    HRESULT hr = E_UNEXPECTED;
    std::thread writer([&hr] { hr = Submit(kProxyChange, CFGMGR_WAIT_INFINITE).hr; });
    // Give the writer time to open the old lock file and wait on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Removes just the name: the old file lives on, still locked, through the descriptors open on
    // it.
    ASSERT_EQ(unlink(lock.c_str()), 0);
    const int current = LockedFile(lock);
    // Lets the writer have the old lock, but only after the new file is in place and held. In the
    // other order it could find the path free and rightly go ahead.
    ASSERT_EQ(close(old), 0);
    // Time for a writer that is content with the old lock to make its change, which the next check
    // would then see.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFile(store_), kProxyStore) << "the writer went ahead on a lock nobody sees";
    ASSERT_EQ(close(current), 0);
    // The writer sets hr from its own thread, so the value may be read only after the join.
    writer.join();
    EXPECT_EQ(hr, S_OK) << devplatform::LastCfgError();
    EXPECT_NE(ReadFile(store_).find("proxy2.example.org:3128"), std::string::npos);
}

// A writer in the middle of its change holds the store file itself, so one
// who finds the lock file free (someone removed it) still waits for it.
TEST_F(StoreNeighbours, AWriterWhoFindsTheLockFileFreeStillWaitsForTheStore) {
    WriteFile(store_, kProxyStore);
    // Locks the store itself and leaves the lock file alone, as if a writer were busy whose lock
    // file has been removed. The submission gets past the lock file and must still stop here.
    const int busy = LockedFile(store_);
    EXPECT_EQ(Submit(kProxyChange, 30).hr, CFGMGR_E_OBJECT_BUSY);
    EXPECT_EQ(ReadFile(store_), kProxyStore);
    ASSERT_EQ(close(busy), 0);
    // The same 30 ms are enough once the store is let go, so the earlier busy came from that lock
    // alone.
    EXPECT_EQ(Submit(kProxyChange, 30).hr, S_OK) << devplatform::LastCfgError();
}

} // namespace
