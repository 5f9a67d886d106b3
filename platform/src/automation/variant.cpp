/*
 * Resets variants to VT_EMPTY, first freeing the string that a VT_BSTR one holds.
 */
#include <devplatform/errors.h>
#include <devplatform/oleauto.h>

void VariantInit(VARIANT* pvar) {
    if (pvar == nullptr)
        return;
    pvar->vt = VT_EMPTY;
    pvar->wReserved1 = pvar->wReserved2 = pvar->wReserved3 = 0;
    pvar->bstrVal = nullptr;
}

HRESULT VariantClear(VARIANT* pvar) {
    if (pvar == nullptr)
        return E_INVALIDARG;
    switch (pvar->vt) {
    case VT_BSTR:
        SysFreeString(pvar->bstrVal);
        break;
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_BOOL:
    case VT_INT:
    case VT_UINT:
        break;
    default:
        return E_INVALIDARG;
    }
    // Drops the freed pointer along with the type, so a second clear finds VT_EMPTY and frees
    // nothing.
    VariantInit(pvar);
    return S_OK;
}
