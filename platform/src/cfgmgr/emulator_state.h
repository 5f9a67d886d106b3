// The emulator's process-wide state: which store is in use, what the last
// exchange did, and the faults and settings tests have asked for.
#ifndef DEVPLATFORM_CFGMGR_EMULATOR_STATE_H
#define DEVPLATFORM_CFGMGR_EMULATOR_STATE_H

#include "file_store.h"
#include "settings_tree.h"
#include "slot_index.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devplatform {
namespace cfgmgr {

struct StoreChoice {
    enum class Kind { Default, Memory, File };
    Kind kind = Kind::Default;
    std::string path; // File only
};

// Held parsed, so that an exchange does not read text again; the text is
// kept as it was given until a change is committed (null then). Exchanges
// change the settings in place, under the exchange turn.
struct MemoryStore {
    std::shared_ptr<SettingsList> settings;
    std::shared_ptr<SlotIndexes> indexes; // of these settings
    std::shared_ptr<const std::string> text;
};

// The settings of the store file this process read or wrote last, kept for
// the next exchange while the file is still that version.
struct ParsedFile {
    std::string path;
    FileIdentity identity;
    std::shared_ptr<SettingsList> settings;
    std::shared_ptr<SlotIndexes> indexes; // of these settings
};

StoreChoice CurrentStoreChoice();
MemoryStore CurrentMemoryStore();
void SetMemoryStoreSettings(std::shared_ptr<SettingsList> settings,
                            std::shared_ptr<SlotIndexes> indexes);
ParsedFile LastParsedFile();
void SetLastParsedFile(ParsedFile parsed);

// Serialises the exchanges of this process.
std::timed_mutex& ExchangeMutex();

// S_OK, or the HRESULT a test asked the method to fail with.
HRESULT InjectedFault(CfgMethod method);
// Sets the allocation fault a test asked for once a change is committed.
void ArmFaultAfterCommit();
bool DryRunWanted();

// Whether a test asked for the submitted documents as text.
bool SubmittedXmlWanted();
void NoteSubmission(std::string submittedXml);
// A store file's text is about to be parsed.
void NoteStoreParse();
// What the last exchange did; a refusal also leaves its response and the
// elements it marks.
struct ExchangeOutcome {
    HRESULT hr = S_OK;
    std::string why;
    std::vector<Change> changes;
    bool storeCreated = false;
    std::string response;
    std::vector<RefusedElement> refused;
};
void NoteOutcome(ExchangeOutcome outcome);
// A failure outside an exchange (reading the store back).
void NoteError(const std::string& why);

} // namespace cfgmgr
} // namespace devplatform

#endif
