// A small COM class of the tests' own, registered with the stand-in's COM
// runtime, to see creation, QueryInterface and reference counting at work.
#ifndef TESTS_PLATFORM_TEST_GREETER_H
#define TESTS_PLATFORM_TEST_GREETER_H

#include <devplatform/com.h>

struct ITestGreeter : IUnknown {
    virtual HRESULT Greet(LONG* answer) = 0;

protected:
    ~ITestGreeter() {}
};

extern const CLSID CLSID_TestGreeter;
extern const IID IID_ITestGreeter;

// Registers the class for the holder's lifetime.
class TestGreeterRegistration {
public:
    TestGreeterRegistration();
    ~TestGreeterRegistration();
    TestGreeterRegistration(const TestGreeterRegistration&) = delete;
    TestGreeterRegistration& operator=(const TestGreeterRegistration&) = delete;
};

#endif
