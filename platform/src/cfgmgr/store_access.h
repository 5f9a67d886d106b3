// One exchange's access to whichever store is in use: the memory store or
// a store file.
#ifndef DEVPLATFORM_CFGMGR_STORE_ACCESS_H
#define DEVPLATFORM_CFGMGR_STORE_ACCESS_H

#include "emulator_state.h"
#include "file_store.h"
#include "settings_tree.h"

#include <memory>
#include <string>

namespace devplatform {
namespace cfgmgr {

class StoreAccess {
public:
    // reuse: a store file that is still the version this process read or
    // wrote last is not read again; its settings are taken as they were.
    StoreAccess(StoreChoice choice, bool reuse) : choice_(std::move(choice)), reuse_(reuse) {}

    // Reads the settings, holding the store (exclusively when writing) until
    // this object goes. CFGMGR_E_TRANSACTION_FAILED with the reason in *why
    // for an unreadable or corrupt store.
    HRESULT Open(bool forWriting, bool mayCreate, const LockDeadline& deadline, std::string* why);
    // What Open read; valid while this object lives. Changed in place only
    // by an exchange holding the exchange turn, which commits or undoes.
    SettingsList& settings() const { return *settings_; }
    // The store's text: as read (a store file read without reuse, or the
    // memory store's own text), else formatted from the settings. Throws
    // std::bad_alloc.
    std::string Text() const;
    bool created() const { return created_; }
    // The slot indexes kept with the settings.
    SlotIndexes* indexes() const { return indexes_.get(); }
    // Makes the settings as changed the store's: the memory store's text
    // goes, a store file is rewritten.
    HRESULT Commit(std::string* why);

private:
    StoreChoice choice_;
    bool reuse_;
    std::unique_ptr<FileStoreSession> file_;
    std::shared_ptr<SettingsList> settings_;
    std::shared_ptr<SlotIndexes> indexes_;
    std::shared_ptr<const std::string> text_;
    bool created_ = false;
};

} // namespace cfgmgr
} // namespace devplatform

#endif
