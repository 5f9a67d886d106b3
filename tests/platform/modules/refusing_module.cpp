// A module whose DllMain refuses the load.
#include <devplatform/dbgzones.h>

// Returns FALSE on attach, so the load fails; the detach branch prints a line that shows the
// refused module being detached.
BOOL DllMain(HANDLE, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        NKDbgPrintfW(WTEXT("refusing: attach\r\n"));
        return FALSE;
    }
    if (dwReason == DLL_PROCESS_DETACH)
        NKDbgPrintfW(WTEXT("refusing: detach\r\n"));
    return TRUE;
}

extern "C" int RefusingModuleAnswer() {
    return 42;
}
