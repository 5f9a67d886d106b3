// Module frame: debug zones, debug print, thread notifications, entry routine.
#ifndef DEVPLATFORM_DBGZONES_H
#define DEVPLATFORM_DBGZONES_H

#include "types.h"

#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

// A module's debug-zone record. The platform keeps a pointer to the
// registered record and may change ulZoneMask at any time.
struct DBGPARAM {
    WCHAR lpszName[32];
    WCHAR rglpszZones[16][32];
    ULONG ulZoneMask;
};

static_assert(sizeof(DBGPARAM) == 32 * 2 + 16 * 32 * 2 + 4, "debug-zone record layout");

// Registers (or registers again) a module's zone table. A setting may replace
// the mask at registration; a malformed one leaves the mask and gives FALSE
// (the table is registered all the same). The table must live until the
// module unloads.
BOOL RegisterDbgZones(HMODULE hMod, DBGPARAM* lpdbgparam);

// Prints one line to the debug output (16-bit printf-style format, the
// conversions of StringCchPrintfW).
void NKDbgPrintfW(const WCHAR* lpszFmt, ...);

// After this the module's entry routine gets no thread attach or detach.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

#endif
