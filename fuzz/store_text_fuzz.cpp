// The store reader on any text: what it accepts, written back in the
// store's layout and read again, is the same settings, and the layout is a
// fixed point. What it refuses is refused with a reason. What the reader of
// the store's own layout takes, the full reader reads to the same settings.
#include "fuzz_platform.h"

#include "cfgmgr/store_reading.h"
#include "cfgmgr/store_text.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUpPlatform();
    fuzz::LeakGuard guard;
    using namespace devplatform::cfgmgr;
    using fuzz::Fail;
    const std::string text(reinterpret_cast<const char*>(data), size);
    SettingsList settings;
    std::string why;
    if (ReadOwnStoreLayout(text, &settings)) {
        const std::string own = FormatStoreText(settings);
        if (FAILED(ReadAnyStoreText(text, &settings, &why)))
            Fail("the own layout's reader takes a text the full reader refuses", why);
        if (FormatStoreText(settings) != own)
            Fail("the two readers read different settings", own);
    }
    HRESULT hr = ParseStoreText(text, &settings, &why);
    if (FAILED(hr)) {
        if (hr != CFGMGR_E_BAD_XML || why.empty())
            Fail("refused without a reason", why);
        return 0;
    }
    const std::string written = FormatStoreText(settings);
    SettingsList again;
    hr = ParseStoreText(written, &again, &why);
    if (FAILED(hr))
        Fail("what the store wrote cannot be read back", why);
    if (FormatStoreText(again) != written)
        Fail("read back, the settings differ", written);
    return 0;
}
