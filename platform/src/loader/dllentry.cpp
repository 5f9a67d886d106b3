// Linked into every module: runs the module's DllMain when the module is
// loaded and unloaded, and tells the platform's loader how it answered.
#include <devplatform/dbgzones.h>
#include <devplatform/loader.h>

#include <dlfcn.h>

// Defined by the module itself. Hidden, so that each module's glue calls its
// own entry routine and never another module's of the same name.
__attribute__((visibility("hidden"))) BOOL DllMain(HANDLE hModule, DWORD dwReason,
                                                   LPVOID lpReserved);

namespace {

const char anchor = 0;

struct ThisModule {
    HMODULE handle = nullptr;
    const char* path = nullptr;
};

ThisModule FindThisModule() {
    ThisModule self;
    Dl_info info;
    if (dladdr(&anchor, &info) != 0) {
        self.handle = info.dli_fbase;
        self.path = info.dli_fname;
    }
    return self;
}

__attribute__((constructor)) void AttachModule() {
    ThisModule self = FindThisModule();
    BOOL accepted = DllMain(self.handle, DLL_PROCESS_ATTACH, nullptr);
    LoaderModuleAttached(self.handle, self.path, accepted);
}

__attribute__((destructor)) void DetachModule() {
    ThisModule self = FindThisModule();
    DllMain(self.handle, DLL_PROCESS_DETACH, nullptr);
    LoaderModuleDetaching(self.handle);
}

} // namespace
