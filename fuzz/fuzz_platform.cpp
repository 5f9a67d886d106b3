/*
 * Gives the fuzz targets a common start and end for each input: set-up with known settings,
 * document helpers, and a leak check. A target calls SetUpPlatform first and creates its LeakGuard
 * next, so that what the set-up allocates is already in the guard's first count. Broken
 * expectations end in abort, which the fuzzer records as a crash.
 */
#include "fuzz_platform.h"

#include <cmdiag.h>

#include <devplatform/com.h>
#include <devplatform/errors.h>
#include <devplatform/oleauto.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// The collection types match names that GetCollectionName returns, so fuzzed lookups can find
// entries.
const char kStore[] = R"(<wap-provisioningdoc>
  <characteristic type="CM_GPRSEntries">
    <characteristic type="Internet">
      <parm name="UserName" value="alice"/>
      <parm name="Password" value="s3cret"/>
      <characteristic type="DevSpecificCellular">
        <parm name="GPRSInfoAccessPointName" value="internet.example.com"/>
      </characteristic>
    </characteristic>
    <characteristic type="Work"><parm name="UserName" value="bob"/></characteristic>
  </characteristic>
  <characteristic type="CM_ProxyEntries">
    <characteristic type="HTTP-Work"><parm name="Proxy" value="proxy.example.com:8080"/></characteristic>
  </characteristic>
</wap-provisioningdoc>
)";

void SetUpPlatform() {
    // A static initializer runs once per process, so later inputs skip the attach and COM steps.
    static const bool ready = [] {
        if (!DllMain(reinterpret_cast<HANDLE>(0x10000), DLL_PROCESS_ATTACH, nullptr) ||
            FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
            std::fprintf(stderr, "fuzz: the platform cannot be set up\n");
            std::abort();
        }
        return true;
    }();
    (void)ready;
    // Repeated on every call, so that changes made by one input do not carry over to the next.
    if (devplatform::UseMemoryStore(kStore) != S_OK) {
        std::fprintf(stderr, "fuzz: the memory store refuses its settings\n");
        std::abort();
    }
}

LeakGuard::LeakGuard() : before_(devplatform::Live()) {}

// Runs when the target returns, so interfaces must be released before then.
LeakGuard::~LeakGuard() {
    const devplatform::LiveCounts after = devplatform::Live();
    if (after != before_) {
        std::fprintf(stderr, "fuzz: leaked: before %s, after %s\n",
                     devplatform::Describe(before_).c_str(), devplatform::Describe(after).c_str());
        std::abort();
    }
}

void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

IXMLDOMDocument* NewDocument() {
    IXMLDOMDocument* doc = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IXMLDOMDocument, reinterpret_cast<void**>(&doc))))
        return nullptr;
    return doc;
}

bool Load(IXMLDOMDocument* doc, const std::u16string& text) {
    // The length is passed explicitly because fuzzed text may contain zero units.
    BSTR bstr = SysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()),
                                  static_cast<UINT>(text.size()));
    if (bstr == nullptr)
        return false;
    VARIANT_BOOL parsed = VARIANT_FALSE;
    HRESULT hr = doc->loadXML(bstr, &parsed);
    SysFreeString(bstr);
    // S_OK must come with VARIANT_TRUE and any other result without it; S_FALSE with VARIANT_FALSE
    // is an ordinary parse failure.
    if ((hr == S_OK) != (parsed == VARIANT_TRUE)) {
        std::fprintf(stderr, "fuzz: loadXML result 0x%08x disagrees with its flag\n",
                     static_cast<unsigned>(hr));
        std::abort();
    }
    return hr == S_OK;
}

} // namespace fuzz
