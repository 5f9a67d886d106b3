#include "store_location.h"

#include <devplatform/errors.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace devplatform {
namespace cfgmgr {

namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// $HOME, else the password database's entry for the user.
bool HomeFolder(std::string* home) {
    if (const char* value = NonEmptyEnv("HOME")) {
        *home = value;
        return true;
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found ||
        !found->pw_dir || !*found->pw_dir)
        return false;
    *home = found->pw_dir;
    return true;
}

// The sample device of the install this stand-in belongs to: the data folder
// keeps its place relative to the library folder under any prefix, so the
// install can be moved.
bool InstalledSampleDevice(std::string* path) {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&InstalledSampleDevice), &info) || !info.dli_fname)
        return false;
    // A name without a folder says nothing of where the install is.
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (!slash)
        return false;
    *path = std::string(info.dli_fname, slash + 1) + CMUTILS_SAMPLE_DEVICE_FROM_LIBDIR;
    return access(path->c_str(), R_OK) == 0;
}

} // namespace

HRESULT DefaultStorePath(std::string* path, std::string* why) {
    if (const char* store = NonEmptyEnv("CMUTILS_STORE")) {
        *path = store;
        return S_OK;
    }
    // The XDG rules ignore a relative state home.
    const char* state = NonEmptyEnv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        *path = std::string(state) + "/connmgrutils/store.xml";
        return S_OK;
    }
    std::string home;
    if (!HomeFolder(&home)) {
        *why = "no store path: CMUTILS_STORE and XDG_STATE_HOME are unset and there is no home "
               "folder";
        return CFGMGR_E_TRANSACTION_FAILED;
    }
    *path = home + "/.local/state/connmgrutils/store.xml";
    return S_OK;
}

std::string SampleDevicePath() {
    if (const char* sample = NonEmptyEnv("CMUTILS_SAMPLE_DEVICE"))
        return sample;
    std::string installed;
    if (InstalledSampleDevice(&installed))
        return installed;
    return CMUTILS_SAMPLE_DEVICE_SOURCE;
}

bool DryRunFromEnvironment() {
    const char* value = std::getenv("CMUTILS_DRY_RUN");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace cfgmgr
} // namespace devplatform
