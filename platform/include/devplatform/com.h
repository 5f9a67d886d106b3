// The COM runtime: IUnknown, per-thread initialisation, in-process creation.
#ifndef DEVPLATFORM_COM_H
#define DEVPLATFORM_COM_H

#include "types.h"

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() {}
};

extern const IID IID_IUnknown;

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define CLSCTX_INPROC_SERVER 0x1u

// Counted per thread: each successful call needs one CoUninitialize.
HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void CoUninitialize();

// Creates an in-process object of a registered class. CO_E_NOTINITIALIZED
// when the calling thread has not initialised COM, REGDB_E_CLASSNOTREG for an
// unknown class or a context other than in-process, CLASS_E_NOAGGREGATION
// for an outer object, E_NOINTERFACE for an unsupported interface. *ppv is
// null on every failure.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);

#endif
