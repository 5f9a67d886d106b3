#include "store_access.h"

#include "store_location.h"
#include "store_text.h"

#include <devplatform/errors.h>

namespace devplatform {
namespace cfgmgr {

HRESULT StoreAccess::Open(bool forWriting, bool mayCreate, LONG timeoutMs, SettingsList* settings,
                          std::string* why) {
    if (choice_.kind == StoreChoice::Kind::Memory) {
        text_ = MemoryStoreText();
    } else {
        std::string path = choice_.path;
        if (choice_.kind == StoreChoice::Kind::Default) {
            HRESULT hr = DefaultStorePath(&path, why);
            if (FAILED(hr))
                return hr;
        }
        choice_.path = path;
        file_.reset(new FileStoreSession(path, SampleDevicePath()));
        HRESULT hr = file_->Open(forWriting, mayCreate, timeoutMs, &text_, &created_, why);
        if (FAILED(hr))
            return hr;
    }
    std::string reason;
    HRESULT hr = ParseStoreText(text_, settings, &reason);
    if (hr == CFGMGR_E_BAD_XML) {
        *why = (file_ ? "the store " + choice_.path : std::string("the memory store")) +
               " is corrupt and is left as it is: " + reason;
        return CFGMGR_E_TRANSACTION_FAILED;
    }
    return hr;
}

HRESULT StoreAccess::Replace(const SettingsList& settings, std::string* why) {
    std::string text = FormatStoreText(settings);
    if (!file_) {
        SetMemoryStoreText(std::move(text));
        return S_OK;
    }
    return file_->Replace(text, why);
}

} // namespace cfgmgr
} // namespace devplatform
