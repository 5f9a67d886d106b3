/*
 * Decides access checks from a result set in-process or, when none is set, from the
 * CMUTILS_DENY_ACCESS environment variable. The override lives in one static object that the
 * check, the setter and the reset each touch only under its mutex. The environment is read afresh
 * at each check that finds no override.
 */
#include <devplatform/cellcore.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct AccessOverride {
    std::mutex lock;
    bool set = false;
    HRESULT result = S_OK;
};

AccessOverride& TheOverride() {
    static AccessOverride instance;
    return instance;
}

// CMUTILS_DENY_ACCESS: any value but empty or "0" denies.
bool DeniedBySetting() {
    const char* value = std::getenv("CMUTILS_DENY_ACCESS");
    return value != nullptr && *value != 0 && std::strcmp(value, "0") != 0;
}

} // namespace

HRESULT CellcoreCheckApiAccess(const WCHAR* pszComponent, const WCHAR* pszEntry, DWORD) {
    if (pszComponent == nullptr || pszEntry == nullptr)
        return E_INVALIDARG;
    AccessOverride& state = TheOverride();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        if (state.set)
            return state.result;
    }
    return DeniedBySetting() ? E_ACCESSDENIED : S_OK;
}

namespace devplatform {

void SetAccessCheckResult(HRESULT hr) {
    AccessOverride& state = TheOverride();
    std::lock_guard<std::mutex> hold(state.lock);
    state.set = true;
    state.result = hr;
}

void ResetAccessCheck() {
    AccessOverride& state = TheOverride();
    std::lock_guard<std::mutex> hold(state.lock);
    // Clearing the flag hands the decision back to the environment; the stored result is not read
    // while it is false.
    state.set = false;
    state.result = S_OK;
}

} // namespace devplatform
