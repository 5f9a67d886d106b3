/*
 * Ties a module's refusing DllMain to the load that brought the module in. An ExplicitLoadScope
 * makes one load current on its thread, and LoaderModuleAttached marks that load refused for the
 * loader to act on afterwards; with no current load it ends the process. Detaching drops the zone
 * tables and thread calls kept for the module.
 */
#include "explicit_load.h"
#include "../internal/module_records.h"

#include <devplatform/loader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace devplatform {
namespace internal {
namespace {

thread_local ExplicitLoad* currentLoad = nullptr;

} // namespace

ExplicitLoad* CurrentExplicitLoad() {
    return currentLoad;
}

// Keeps the outer load, since a DllMain may itself load a module; scopes must therefore end in
// reverse order.
ExplicitLoadScope::ExplicitLoadScope(ExplicitLoad* load) : outer_(currentLoad) {
    currentLoad = load;
}
ExplicitLoadScope::~ExplicitLoadScope() {
    currentLoad = outer_;
}

} // namespace internal
} // namespace devplatform

void LoaderModuleAttached(HMODULE, const char* path, BOOL entryResult) {
    if (entryResult)
        return;
    const char* name = path != nullptr && *path != 0 ? path : "(unnamed module)";
    devplatform::internal::ExplicitLoad* load = devplatform::internal::CurrentExplicitLoad();
    if (load != nullptr) {
        // The first refusal wins, so the name kept is that of the module that started the failure.
        if (!load->refused) {
            load->refused = true;
            std::snprintf(load->refusingModule, sizeof load->refusingModule, "%s", name);
        }
        return;
    }
    // Loaded with the process: as on the device, the process cannot start.
    std::fprintf(stderr, "%s: DllMain refused the load; the process stops.\n", name);
    // _exit flushes no stdio buffers and runs no exit handlers, so the message must go out first.
    std::fflush(stderr);
    _exit(EXIT_FAILURE);
}

void LoaderModuleDetaching(HMODULE hModule) {
    devplatform::internal::ForgetModuleZoneTables(hModule);
    devplatform::internal::ForgetThreadCalls(hModule);
}
