// The store's file calls, each of which a test can make fail with a chosen
// errno: every call of one kind (FailFileOp) or the nth call of any kind
// (FailFileCall). Same contracts as the POSIX calls they wrap.
#ifndef DEVPLATFORM_CFGMGR_FILE_OPS_H
#define DEVPLATFORM_CFGMGR_FILE_OPS_H

#include <sys/types.h>

namespace devplatform {
namespace cfgmgr {

int StoreOpen(const char* path, int flags, mode_t mode);
ssize_t StoreRead(int fd, void* buffer, size_t bytes);
ssize_t StoreWrite(int fd, const void* buffer, size_t bytes);
// fsync of a file or a folder.
int StoreFlush(int fd);
int StoreRename(const char* from, const char* to);
// link: a new name that must not exist yet (counted as a rename).
int StoreLink(const char* from, const char* to);
// flock.
int StoreLock(int fd, int operation);
int StoreChmod(int fd, mode_t mode);
// fchown (counted as a chmod).
int StoreChown(int fd, uid_t owner, gid_t group);

void ResetFileFaults();

} // namespace cfgmgr
} // namespace devplatform

#endif
