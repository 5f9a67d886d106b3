// The configuration-manager emulator processing a fuzzed provisioning
// document against settings in memory. A failed exchange changes nothing.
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
        if (FAILED(manager->ProcessDocument(doc, CFGMGR_PROCESS_APPLY)) && Settings() != before)
            std::abort();
    }
    ReleaseInterface(&manager);
    ReleaseInterface(&doc);
    devplatform::SetDryRun(false);
    return 0;
}
