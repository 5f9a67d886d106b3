#include "module_records.h"

#include <devplatform/control.h>
#include <devplatform/dbgzones.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct ThreadCallRecords {
    std::mutex lock;
    std::vector<HMODULE> disabled;
};

ThreadCallRecords& TheRecords() {
    static ThreadCallRecords records;
    return records;
}

} // namespace

// The stand-in never delivers thread notifications; the request is kept so
// that tests can see a module made it.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
    if (hLibModule == nullptr)
        return FALSE;
    ThreadCallRecords& records = TheRecords();
    std::lock_guard<std::mutex> hold(records.lock);
    if (std::find(records.disabled.begin(), records.disabled.end(), hLibModule) !=
        records.disabled.end())
        return TRUE;
    try {
        records.disabled.push_back(hLibModule);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

namespace devplatform {

bool ThreadCallsDisabled(HMODULE module) {
    ThreadCallRecords& records = TheRecords();
    std::lock_guard<std::mutex> hold(records.lock);
    return std::find(records.disabled.begin(), records.disabled.end(), module) !=
           records.disabled.end();
}

namespace internal {

void ForgetThreadCalls(HMODULE module) {
    ThreadCallRecords& records = TheRecords();
    std::lock_guard<std::mutex> hold(records.lock);
    records.disabled.erase(std::remove(records.disabled.begin(), records.disabled.end(), module),
                           records.disabled.end());
}

} // namespace internal
} // namespace devplatform
