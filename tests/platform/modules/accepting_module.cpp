// A module whose DllMain accepts the load, registers its debug zones and
// turns thread notifications off, as a device library does.
#include <devplatform/dbgzones.h>

namespace {

DBGPARAM zones = {{'a', 'c', 'c', 'e', 'p', 't', 'i', 'n', 'g'}, {{'T', 'r', 'a', 'c', 'e'}}, 0x1};
int attachCount = 0;

} // namespace

BOOL DllMain(HANDLE hModule, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        ++attachCount;
        DisableThreadLibraryCalls(hModule);
        RegisterDbgZones(hModule, &zones);
        NKDbgPrintfW(WTEXT("accepting: attach\r\n"));
    } else if (dwReason == DLL_PROCESS_DETACH) {
        NKDbgPrintfW(WTEXT("accepting: detach\r\n"));
    }
    return TRUE;
}

extern "C" int AcceptingModuleAttachCount() {
    return attachCount;
}

// A trace point: reads the registered mask afresh each time.
extern "C" void AcceptingModuleTrace() {
    if (zones.ulZoneMask & 0x1)
        NKDbgPrintfW(WTEXT("accepting: trace\r\n"));
}
