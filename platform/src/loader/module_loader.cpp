/*
 * Loads, looks up and frees modules on top of dlopen, with a module's base address as its HMODULE.
 * LoadLibraryW converts the path, opens the module, checks whether a DllMain refused, and records
 * base and handle in a registry. GetProcAddressA and FreeLibrary go through that registry, so a
 * base that is not recorded there gives null or FALSE. Load failures leave a code and a text for
 * the calling thread.
 */
#include "explicit_load.h"
#include "../internal/registry.h"
#include "../internal/utf.h"

#include <devplatform/errors.h>
#include <devplatform/loader.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

namespace {

// Set by a failed LoadLibraryW and not reset by a successful one, so it means something only right
// after a null result on the same thread.
thread_local HRESULT lastError = S_OK;
thread_local char lastErrorText[PATH_MAX + 256] = {};

void Fail(HRESULT hr, const char* format, ...) {
    lastError = hr;
    va_list args;
    va_start(args, format);
    std::vsnprintf(lastErrorText, sizeof lastErrorText, format, args);
    va_end(args);
}

// Modules loaded here, by base address (their HMODULE, the same value the
// glue gives their DllMain), with the dynamic loader's handle.
struct LoadedModule {
    HMODULE base;
    void* handle;
    // Successful loads not yet freed. dlopen keeps its own count for the same handle, so each one
    // here is matched by one dlclose.
    unsigned loads;
};

using LoadedModules = devplatform::internal::Registry<LoadedModule>;

LoadedModules& TheModules() {
    static LoadedModules modules;
    return modules;
}

// The dynamic section (l_ld) lies inside the mapped module, so dladdr on it yields the module's
// base address. Null when either lookup fails.
HMODULE BaseOf(void* handle) {
    link_map* map = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        dladdr(map->l_ld, &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

LoadedModules::Records::iterator Find(LoadedModules::Records& modules, HMODULE base) {
    return std::find_if(modules.begin(), modules.end(),
                        [base](const LoadedModule& module) { return module.base == base; });
}

// Loading a module again finds the same base and only raises its count: two loads give one record
// with loads 2. False means no record could be added, and the caller still owns the handle.
bool Remember(HMODULE base, void* handle) {
    return TheModules().With([&](LoadedModules::Records& modules) {
        auto found = Find(modules, base);
        if (found == modules.end())
            return LoadedModules::Append(modules, LoadedModule{base, handle, 1});
        ++found->loads;
        return true;
    });
}

void* HandleOf(HMODULE base) {
    return TheModules().With([&](LoadedModules::Records& modules) -> void* {
        auto found = Find(modules, base);
        return found != modules.end() ? found->handle : nullptr;
    });
}

// Drops one load of the module; its handle, or null when none is left.
void* Forget(HMODULE base) {
    return TheModules().With([&](LoadedModules::Records& modules) -> void* {
        auto found = Find(modules, base);
        if (found == modules.end())
            return nullptr;
        // Read before the erase, which invalidates the iterator. The last load still returns the
        // handle, because the caller has to close it.
        void* handle = found->handle;
        if (--found->loads == 0)
            modules.erase(found);
        return handle;
    });
}

} // namespace

HMODULE LoadLibraryW(const WCHAR* lpLibFileName) {
    if (lpLibFileName == nullptr) {
        Fail(LOADER_E_NOT_FOUND, "no module path given");
        return nullptr;
    }
    std::string path;
    try {
        size_t length = 0;
        while (lpLibFileName[length] != 0)
            ++length;
        if (!devplatform::internal::Utf16ToUtf8(lpLibFileName, length, &path)) {
            Fail(LOADER_E_NOT_FOUND, "module path is not valid text");
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        Fail(E_OUTOFMEMORY, "out of memory loading a module");
        return nullptr;
    }
    devplatform::internal::ExplicitLoad load;
    void* handle;
    {
        // dlopen runs module initialisers on this thread, so a refusal in the module or in a
        // dependency it pulls in lands in this load. The scope ends before any dlclose below.
        devplatform::internal::ExplicitLoadScope scope(&load);
        // RTLD_NOW makes an unresolved function fail here rather than at its first call;
        // RTLD_LOCAL keeps the module's symbols from resolving those of later loads.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr) {
        Fail(LOADER_E_NOT_FOUND, "%s", dlerror());
        return nullptr;
    }
    // An initialiser cannot make dlopen fail, so a refused module arrives with a valid handle that
    // must be closed. The module named may be a dependency rather than the one asked for.
    if (load.refused) {
        dlclose(handle);
        Fail(LOADER_E_INIT_REFUSED, "%s: DllMain refused the load", load.refusingModule);
        return nullptr;
    }
    HMODULE base = BaseOf(handle);
    if (base == nullptr) {
        dlclose(handle);
        Fail(LOADER_E_NOT_FOUND, "%s: cannot locate the loaded module", path.c_str());
        return nullptr;
    }
    if (!Remember(base, handle)) {
        dlclose(handle);
        Fail(E_OUTOFMEMORY, "%s: out of memory recording the module", path.c_str());
        return nullptr;
    }
    return base;
}

BOOL FreeLibrary(HMODULE hLibModule) {
    // The record is updated before dlclose, so module teardown does not run inside the registry
    // callback.
    void* handle = Forget(hLibModule);
    if (handle == nullptr)
        return FALSE;
    return dlclose(handle) == 0 ? TRUE : FALSE;
}

void* GetProcAddressA(HMODULE hModule, const char* lpProcName) {
    void* handle = HandleOf(hModule);
    if (handle == nullptr || lpProcName == nullptr)
        return nullptr;
    return dlsym(handle, lpProcName);
}

HRESULT LoaderLastError() {
    return lastError;
}

const char* LoaderLastErrorText() {
    return lastErrorText;
}
