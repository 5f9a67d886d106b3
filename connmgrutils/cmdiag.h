// Module frame shared by the library's files: the debug-zone table, trace
// points, the internal precondition check and the entry routine.
#ifndef CONNMGRUTILS_CMDIAG_H
#define CONNMGRUTILS_CMDIAG_H

#include <devplatform/dbgzones.h>
#include <devplatform/types.h>

#define ZONEBIT_FUNCTION 0
#define ZONEBIT_ERROR 1
#define ZONEBIT_INFO 2

// The module's zone table; the platform may change its mask at any time.
extern DBGPARAM dpCurSettings;

// Reads the mask afresh at every trace point: no copy is kept.
inline bool CmZoneOn(int bit) {
    const volatile ULONG* pMask = &dpCurSettings.ulZoneMask;
    return (*pMask & (1u << bit)) != 0;
}

#define CMTRACE(bit, text)                                                                         \
    do {                                                                                           \
        if (CmZoneOn(bit))                                                                         \
            NKDbgPrintfW(text);                                                                    \
    } while (0)

// Prints the DEBUGCHK line whatever the mask.
void DebugCheckFailed(const WCHAR* pszFile, int nLine);

// True when cond holds; otherwise reports and gives false.
#define DEBUGCHK(cond) ((cond) ? true : (DebugCheckFailed(WTEXT(__FILE__), __LINE__), false))

BOOL DllMain(HANDLE hModule, DWORD dwReason, LPVOID lpReserved);

#endif
