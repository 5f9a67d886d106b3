// Template expansion and selection: a fuzzed template and argument list are
// expanded, then selected with from a small provisioning document.
#include "fuzz_input.h"
#include "fuzz_platform.h"

#include <querytext.h>
#include <simcfgutil.h>

#include <devplatform/heap.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUpPlatform();
    fuzz::LeakGuard guard;
    FuzzInput in(data, size);
    FuzzTexts texts;
    const WCHAR* pattern = texts.Keep(in.Text());
    const std::list<const WCHAR*> args = texts.Args(in);
    const ULONG cch = static_cast<ULONG>(
        std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(pattern)));

    WCHAR* expanded = nullptr;
    HRESULT hr = ExpandQueryTemplate(&expanded, pattern, cch, args);
    // The result is valid exactly when the call succeeds.
    if (SUCCEEDED(hr) != (expanded != nullptr))
        std::abort();
    if (expanded != nullptr)
        LocalFree(expanded);

    ConfigMgrUtil_t util;
    if (util.m_pDoc == nullptr ||
        !fuzz::Load(util.m_pDoc, u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                                 u"<characteristic type=\"Internet\"><parm name=\"UserName\" "
                                 u"value=\"alice\"/></characteristic></characteristic>"
                                 u"</wap-provisioningdoc>"))
        std::abort();
    IXMLDOMNode* node = nullptr;
    hr = util.ExecuteXPathQuery(&node, cch, pattern, args);
    // A node comes only with S_OK; a count that differs from the list also
    // gives S_OK, with no node.
    if (node != nullptr && hr != S_OK)
        std::abort();
    ReleaseInterface(&node);
    return 0;
}
