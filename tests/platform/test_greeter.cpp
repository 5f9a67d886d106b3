/*
 * Defines the tests' COM class and ties its registration to an object's lifetime. The holder's
 * constructor gives the class ID and a factory function to the runtime, and its destructor
 * withdraws the ID.
 */
#include "test_greeter.h"

#include "internal/com_object.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

const CLSID CLSID_TestGreeter = {
    0x5A1E0C11, 0x2B3D, 0x4E6F, {0x90, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};
const IID IID_ITestGreeter = {
    0x5A1E0C12, 0x2B3D, 0x4E6F, {0x90, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};

namespace {

class TestGreeter final
    : public devplatform::internal::SingleInterfaceObject<ITestGreeter, IID_ITestGreeter> {
public:
    HRESULT Greet(LONG* answer) override {
        *answer = 42;
        return S_OK;
    }
};

HRESULT CreateTestGreeter(REFIID riid, void** ppv) {
    return devplatform::internal::CreateObject<TestGreeter>(riid, ppv);
}

} // namespace

TestGreeterRegistration::TestGreeterRegistration() {
    devplatform::RegisterTestClass(CLSID_TestGreeter, CreateTestGreeter);
}

TestGreeterRegistration::~TestGreeterRegistration() {
    devplatform::UnregisterTestClass(CLSID_TestGreeter);
}
