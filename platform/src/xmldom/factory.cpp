/*
 * Creates a document object and returns the interface the caller asked for.
 */
#include "document.h"

#include "../internal/classes.h"

namespace devplatform {
namespace internal {

HRESULT CreateDomDocument(REFIID riid, void** ppv) {
    *ppv = nullptr;
    dom::DocumentObject* document = dom::DocumentObject::Create();
    if (document == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = document->QueryInterface(riid, ppv);
    // On failure this frees the document; on success the caller's reference remains.
    document->Release();
    return hr;
}

} // namespace internal
} // namespace devplatform
