// The IUnknown part of a stand-in COM object that offers one interface:
// reference counting, QueryInterface and the live count; and its creation
// behind the allocation seam.
#ifndef DEVPLATFORM_INTERNAL_COM_OBJECT_H
#define DEVPLATFORM_INTERNAL_COM_OBJECT_H

#include "seam.h"

#include <devplatform/com.h>
#include <devplatform/errors.h>

#include <atomic>

namespace devplatform {
namespace internal {

template <class Interface, const IID& kInterfaceId> class SingleInterfaceObject : public Interface {
public:
    SingleInterfaceObject() { CountComObject(1); }
    SingleInterfaceObject(const SingleInterfaceObject&) = delete;
    SingleInterfaceObject& operator=(const SingleInterfaceObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != kInterfaceId) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *ppv = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~SingleInterfaceObject() { CountComObject(-1); }

private:
    std::atomic<ULONG> refs_{1};
};

// A new Object, asked for riid; *ppv is null on every failure.
template <class Object> HRESULT CreateObject(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    Object* object = SeamNew<Object>();
    if (object == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

} // namespace internal
} // namespace devplatform

#endif
