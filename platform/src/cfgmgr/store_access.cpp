#include "store_access.h"

#include "store_location.h"
#include "store_text.h"

#include <devplatform/errors.h>

namespace devplatform {
namespace cfgmgr {

HRESULT StoreAccess::Open(bool forWriting, bool mayCreate, const LockDeadline& deadline,
                          std::string* why) {
    if (choice_.kind == StoreChoice::Kind::Memory) {
        MemoryStore memory = CurrentMemoryStore();
        settings_ = std::move(memory.settings);
        indexes_ = std::move(memory.indexes);
        text_ = std::move(memory.text);
        if (settings_)
            return S_OK;
        *why = "no memory store is set";
        return E_UNEXPECTED;
    }
    std::string path = choice_.path;
    if (choice_.kind == StoreChoice::Kind::Default) {
        HRESULT hr = DefaultStorePath(&path, why);
        if (FAILED(hr))
            return hr;
    }
    choice_.path = path;
    file_.reset(new FileStoreSession(path, SampleDevicePath()));
    ParsedFile last = reuse_ ? LastParsedFile() : ParsedFile();
    if (last.settings && last.path == path) {
        const SettingsList& held = *last.settings;
        file_->Expect(last.identity,
                      [&held](const TextWriter& write) { return FormatStoreText(held, write); });
    }
    auto text = std::make_shared<std::string>();
    HRESULT hr = file_->Open(forWriting, mayCreate, deadline, text.get(), &created_, why);
    if (FAILED(hr))
        return hr;
    if (file_->unchanged()) {
        settings_ = std::move(last.settings);
        indexes_ = std::move(last.indexes);
        // Proven by its bytes under a time that has settled since: from now
        // on that time alone proves the version.
        if (!last.identity.settled && file_->identity().settled)
            SetLastParsedFile({path, file_->identity(), settings_, indexes_});
        return S_OK;
    }
    // The version held is not the file's: it goes before the file's own
    // settings are parsed, not after.
    if (last.settings) {
        last = ParsedFile();
        SetLastParsedFile(ParsedFile());
    }
    auto settings = std::make_shared<SettingsList>();
    auto indexes = std::make_shared<SlotIndexes>();
    std::string reason;
    NoteStoreParse();
    hr = ParseStoreText(*text, settings.get(), &reason);
    // An exchange needs the settings alone: its text goes before the
    // answers are built.
    if (!reuse_)
        text_ = std::move(text);
    if (hr == CFGMGR_E_BAD_XML) {
        *why = "the store " + choice_.path + " is corrupt and is left as it is: " + reason;
        return CFGMGR_E_TRANSACTION_FAILED;
    }
    settings_ = std::move(settings);
    indexes_ = std::move(indexes);
    if (SUCCEEDED(hr))
        SetLastParsedFile({path, file_->identity(), settings_, indexes_});
    return hr;
}

std::string StoreAccess::Text() const {
    return text_ ? *text_ : FormatStoreText(*settings_);
}

HRESULT StoreAccess::Commit(std::string* why) {
    // Open makes a file session for every store but the memory store.
    if (!file_) {
        SetMemoryStoreSettings(settings_, indexes_);
        return S_OK;
    }
    // Made before the commit: nothing after it may fail.
    ParsedFile written{choice_.path, FileIdentity(), settings_, indexes_};
    const SettingsList& text = *settings_;
    HRESULT hr = file_->Replace(
        [&text](const TextWriter& write) { return FormatStoreText(text, write); }, why);
    if (SUCCEEDED(hr)) {
        // The identity is taken after the replacement, so that the next Open can recognise the
        // file just written and skip parsing it.
        written.identity = file_->identity();
        SetLastParsedFile(std::move(written));
    }
    return hr;
}

} // namespace cfgmgr
} // namespace devplatform
