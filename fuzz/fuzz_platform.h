// What every fuzz target shares: the platform set up once (module attached,
// COM on this thread, the settings store in memory), and a check that an
// input released everything it made.
#ifndef FUZZ_FUZZ_PLATFORM_H
#define FUZZ_FUZZ_PLATFORM_H

#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <devplatform/xmldom.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Two GPRS entries and one proxy entry.
extern const char kStore[];

// Idempotent; called at the start of every input.
void SetUpPlatform();

// Aborts when the live heap blocks, BSTRs or COM objects differ at its end
// from its start.
class LeakGuard {
public:
    LeakGuard();
    ~LeakGuard();
    LeakGuard(const LeakGuard&) = delete;
    LeakGuard& operator=(const LeakGuard&) = delete;

private:
    devplatform::LiveCounts before_;
};

// A broken promise: says which, with what showed it, and aborts.
[[noreturn]] void Fail(const char* what, const std::string& detail);

// A new DOM document (null when the platform refuses one).
IXMLDOMDocument* NewDocument();
// Loads text into doc; whether it parsed.
bool Load(IXMLDOMDocument* doc, const std::u16string& text);

} // namespace fuzz

#endif
