/*
 * Keeps, for each thread, a count of accepted initialisations and the threading model they agreed
 * on, so that class creation can ask whether the calling thread is initialised.
 */
#include "apartment.h"

#include <devplatform/com.h>
#include <devplatform/errors.h>

namespace {

struct Apartment {
    unsigned initCount = 0;
    DWORD model = COINIT_MULTITHREADED;
};

thread_local Apartment apartment;

} // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved != nullptr ||
        (dwCoInit != COINIT_MULTITHREADED && dwCoInit != COINIT_APARTMENTTHREADED))
        return E_INVALIDARG;
    // The model binds only while the count is above zero; after the last CoUninitialize the thread
    // may choose the other one.
    if (apartment.initCount == 0) {
        apartment.model = dwCoInit;
    } else if (apartment.model != dwCoInit) {
        return RPC_E_CHANGED_MODE;
    }
    ++apartment.initCount;
    // S_FALSE is a success that was counted too, so it needs its own CoUninitialize.
    return apartment.initCount == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (apartment.initCount > 0)
        --apartment.initCount;
}

namespace devplatform {
namespace internal {

bool ComInitializedOnThisThread() {
    return apartment.initCount > 0;
}

} // namespace internal
} // namespace devplatform
