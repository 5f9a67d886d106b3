#include "test_greeter.h"

#include "internal/seam.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <atomic>

const CLSID CLSID_TestGreeter = {
    0x5A1E0C11, 0x2B3D, 0x4E6F, {0x90, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};
const IID IID_ITestGreeter = {
    0x5A1E0C12, 0x2B3D, 0x4E6F, {0x90, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};

namespace {

class TestGreeter final : public ITestGreeter {
public:
    TestGreeter() { devplatform::internal::CountComObject(1); }
    ~TestGreeter() { devplatform::internal::CountComObject(-1); }

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_ITestGreeter) {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *ppvObject = static_cast<ITestGreeter*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Greet(LONG* answer) override {
        *answer = 42;
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
};

HRESULT CreateTestGreeter(REFIID riid, void** ppv) {
    TestGreeter* greeter = devplatform::internal::SeamNew<TestGreeter>();
    if (greeter == nullptr) {
        *ppv = nullptr;
        return E_OUTOFMEMORY;
    }
    HRESULT hr = greeter->QueryInterface(riid, ppv);
    greeter->Release();
    return hr;
}

} // namespace

TestGreeterRegistration::TestGreeterRegistration() {
    devplatform::RegisterTestClass(CLSID_TestGreeter, CreateTestGreeter);
}

TestGreeterRegistration::~TestGreeterRegistration() {
    devplatform::UnregisterTestClass(CLSID_TestGreeter);
}
