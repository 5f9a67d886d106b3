// loadXML of fuzzed text: the input's bytes, two to a 16-bit unit. A parsed
// document must write itself out, and what it writes must parse again to
// the same text.
#include "fuzz_input.h"
#include "fuzz_platform.h"

#include <simcfgutil.h>

#include <devplatform/oleauto.h>

#include <cstdlib>

namespace {

std::u16string Xml(IXMLDOMDocument* doc) {
    BSTR xml = nullptr;
    if (doc->get_xml(&xml) != S_OK || xml == nullptr)
        std::abort();
    std::u16string text(reinterpret_cast<const char16_t*>(xml), SysStringLen(xml));
    SysFreeString(xml);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUpPlatform();
    fuzz::LeakGuard guard;
    FuzzInput in(data, size);
    IXMLDOMDocument* doc = fuzz::NewDocument();
    if (doc == nullptr)
        std::abort();
    if (fuzz::Load(doc, in.RestAsUnits())) {
        const std::u16string written = Xml(doc);
        IXMLDOMDocument* again = fuzz::NewDocument();
        if (again == nullptr || !fuzz::Load(again, written) || Xml(again) != written)
            std::abort();
        ReleaseInterface(&again);
    }
    ReleaseInterface(&doc);
    return 0;
}
