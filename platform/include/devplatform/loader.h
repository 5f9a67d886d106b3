// The module loader: explicit loads, and the glue linked into every module
// so that its DllMain runs at load and unload.
#ifndef DEVPLATFORM_LOADER_H
#define DEVPLATFORM_LOADER_H

#include "types.h"

// Loads a module by path. Null on failure; LoaderLastError() then gives
// LOADER_E_NOT_FOUND or LOADER_E_INIT_REFUSED, and LoaderLastErrorText() a
// message naming the module.
HMODULE LoadLibraryW(const WCHAR* lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
void* GetProcAddressA(HMODULE hModule, const char* lpProcName);

HRESULT LoaderLastError();
const char* LoaderLastErrorText();

// Called by the glue in each module. LoaderModuleAttached reports DllMain's
// answer at process attach: when it is FALSE during an explicit load the
// load fails; in an implicitly linked process the process stops at start
// with a message on stderr.
void LoaderModuleAttached(HMODULE hModule, const char* path, BOOL entryResult);
void LoaderModuleDetaching(HMODULE hModule);

#endif
