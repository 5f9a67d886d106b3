// The configuration-manager emulator processing a fuzzed provisioning
// document against settings in memory. A failed exchange changes nothing,
// and a refused one has its response.
#include "fuzz_input.h"
#include "fuzz_platform.h"

#include <simcfgutil.h>

#include <devplatform/cfgmgr.h>
#include <devplatform/com.h>

#include <cstdlib>
#include <string>

namespace {

std::string Settings() {
    std::string xml;
    if (devplatform::ReadStoreXml(&xml) != S_OK)
        std::abort();
    return xml;
}

std::u16string Text(IXMLDOMDocument* doc) {
    BSTR xml = nullptr;
    if (FAILED(doc->get_xml(&xml)))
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
    devplatform::SetDryRun((in.Byte() & 1) != 0);
    IXMLDOMDocument* doc = fuzz::NewDocument();
    IConfigManager* manager = nullptr;
    if (doc == nullptr ||
        FAILED(CoCreateInstance(CLSID_ConfigManager, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IConfigManager, reinterpret_cast<void**>(&manager))))
        std::abort();
    if (fuzz::Load(doc, in.Text())) {
        const std::string before = Settings();
        const std::u16string handed = Text(doc);
        const HRESULT hr = manager->ProcessDocument(doc, CFGMGR_PROCESS_APPLY);
        // A failure changes neither the settings nor the handed document, and
        // a refusal of the vocabulary comes with its marked response.
        if (FAILED(hr) && (Settings() != before || Text(doc) != handed))
            std::abort();
        if (hr == CFGMGR_E_BAD_XML && devplatform::LastResponseXml().empty())
            std::abort();
    }
    ReleaseInterface(&manager);
    ReleaseInterface(&doc);
    devplatform::SetDryRun(false);
    return 0;
}
