#include "../internal/module_records.h"
#include "../internal/registry.h"

#include <devplatform/control.h>
#include <devplatform/dbgzones.h>

#include <algorithm>

namespace {

using ThreadCallRecords = devplatform::internal::Registry<HMODULE>;

ThreadCallRecords& TheRecords() {
    static ThreadCallRecords records;
    return records;
}

auto Is(HMODULE module) {
    return [module](HMODULE record) { return record == module; };
}

} // namespace

// The stand-in never delivers thread notifications; the request is kept so
// that tests can see a module made it.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
    if (hLibModule == nullptr)
        return FALSE;
    return TheRecords().With([&](ThreadCallRecords::Records& disabled) {
        if (std::find(disabled.begin(), disabled.end(), hLibModule) != disabled.end())
            return TRUE;
        return ThreadCallRecords::Append(disabled, hLibModule) ? TRUE : FALSE;
    });
}

namespace devplatform {

bool ThreadCallsDisabled(HMODULE module) {
    return TheRecords().Contains(Is(module));
}

namespace internal {

void ForgetThreadCalls(HMODULE module) {
    TheRecords().Erase(Is(module));
}

} // namespace internal
} // namespace devplatform
