/*
 * Reads an object's reference count by taking a reference and returning what Release reports.
 */
#include <devplatform/com.h>
#include <devplatform/control.h>

namespace devplatform {

ULONG RefCount(void* unknown) {
    auto* object = static_cast<IUnknown*>(unknown);
    object->AddRef();
    return object->Release();
}

} // namespace devplatform
