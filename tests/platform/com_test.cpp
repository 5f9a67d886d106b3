/*
 * Runs class creation, per-thread COM initialisation, injected class faults and reference counting
 * against the test greeter class. The fixture holds the greeter's registration for the length of a
 * test, and tests other than the initialisation one open a ComApartment first, because creation on
 * an uninitialised thread is an error case of its own. Results come back through raw void*
 * out-parameters, which the failure tests fill with some non-null address beforehand to show that
 * a failing call writes null.
 */
#include "holders.h"
#include "test_greeter.h"
#include "support/leak_check.h"

#include <devplatform/errors.h>

#include <thread>

namespace {

class ComTest : public LeakCheckedTest {
protected:
    TestGreeterRegistration greeter_;
};

const CLSID kUnknownClass = {
    0x0BADC1A5, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const IID kUnknownInterface = {
    0x0BAD1F00, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

HRESULT Create(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    return CoCreateInstance(clsid, outer, context, iid, object);
}

TEST_F(ComTest, CreationFailsWithTheRealCodesAndANullResult) {
    ComApartment apartment;
    // The apartment's address is just a non-null outer pointer. ComApartment has no IUnknown
    // methods, so the refusal has to come before anything is called through it.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&apartment);
    // A row spoils one argument of an otherwise good creation, so the code it expects can be
    // traced to that argument.
    struct Case {
        const char* name;
        const CLSID& clsid;
        IUnknown* outer;
        DWORD context;
        const IID& iid;
        HRESULT hr;
    } cases[] = {
        {"unregistered class", kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"out-of-process context", CLSID_TestGreeter, nullptr, 0x4, IID_IUnknown,
         REGDB_E_CLASSNOTREG},
        {"outer object", CLSID_TestGreeter, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
         CLASS_E_NOAGGREGATION},
        {"unsupported interface", CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER,
         kUnknownInterface, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Starts non-null, or the null check below would pass even if the failing call left the
        // result alone.
        void* object = &apartment;
        EXPECT_EQ(Create(c.clsid, c.outer, c.context, c.iid, &object), c.hr) << c.name;
        EXPECT_EQ(object, nullptr) << c.name;
    }
    EXPECT_EQ(Create(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
              E_POINTER);
}

TEST_F(ComTest, AThreadThatHasNotInitialisedComCannotCreate) {
    // This apartment covers the main thread; the lambda calls from a thread that has made no
    // CoInitializeEx call, and the open apartment must not help it.
    ComApartment apartment;
    HRESULT hr = S_OK;
    void* object = &hr;
    std::thread other([&] {
        hr = Create(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
    });
    // hr and object are written by the other thread, so they may be read only after the join.
    other.join();
    EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComTest, InitialisationIsCountedPerThread) {
    void* object = nullptr;
    // No ComApartment here, since the test steps the count itself: S_OK makes it 1, S_FALSE makes
    // it 2, and the refused change of model adds nothing. Two CoUninitialize calls therefore
    // balance it, and creation still works after the first.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    ASSERT_EQ(Create(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              S_OK);
    static_cast<IUnknown*>(object)->Release();
    CoUninitialize();
    // object still holds the released pointer from the creation above, so the null check shows
    // that this failure overwrote it.
    EXPECT_EQ(Create(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoInitializeEx(&object, COINIT_MULTITHREADED), E_INVALIDARG);
    EXPECT_EQ(CoInitializeEx(nullptr, 0x80), E_INVALIDARG);
}

TEST_F(ComTest, AClassFaultStandsInForCreationUntilCleared) {
    ComApartment apartment;
    devplatform::FailClassCreation(CLSID_TestGreeter, E_ACCESSDENIED);
    void* object = &apartment;
    EXPECT_EQ(Create(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              E_ACCESSDENIED);
    EXPECT_EQ(object, nullptr);
    devplatform::ClearClassFaults();
    EXPECT_EQ(Create(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              S_OK);
    // Declared after the apartment, so the object is let go before COM is uninitialised.
    ComPtr<IUnknown> created(static_cast<IUnknown*>(object));
}

TEST_F(ComTest, ReferenceCountsAreExactAndAReleasedObjectIsCountedGone) {
    ComApartment apartment;
    const uint64_t before = devplatform::Live().comObjects;
    void* object = nullptr;
    ASSERT_EQ(Create(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestGreeter, &object),
              S_OK);
    auto* greeter = static_cast<ITestGreeter*>(object);
    EXPECT_EQ(devplatform::Live().comObjects, before + 1);
    EXPECT_EQ(devplatform::RefCount(greeter), 1u);

    void* unknown = nullptr;
    ASSERT_EQ(greeter->QueryInterface(IID_IUnknown, &unknown), S_OK);
    // COM identity: asking for IUnknown has to give the object's one IUnknown pointer.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(greeter));
    EXPECT_EQ(devplatform::RefCount(greeter), 2u);
    void* none = &unknown;
    // A failed query must add no reference. The count runs 1 on creation, 2 after the IUnknown
    // query, still 2 here, then 1 and 0 as the two references are released.
    EXPECT_EQ(greeter->QueryInterface(kUnknownInterface, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(devplatform::RefCount(greeter), 2u);

    EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 1u);
    LONG answer = 0;
    EXPECT_EQ(greeter->Greet(&answer), S_OK);
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(greeter->Release(), 0u);
    EXPECT_EQ(devplatform::Live().comObjects, before);
}

} // namespace
