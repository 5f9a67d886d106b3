#include "emulator_state.h"

#include "file_ops.h"
#include "store_location.h"
#include "store_text.h"

#include "../internal/reset.h"
#include "../internal/seam.h"

#include <devplatform/errors.h>

namespace devplatform {
namespace cfgmgr {

namespace {

struct State {
    std::mutex mutex; // guards every field below
    StoreChoice store;
    MemoryStore memory;
    ParsedFile parsedFile;
    bool storeWasCreated = false;
    uint64_t exchanges = 0;
    uint64_t storeParses = 0;
    bool keepSubmitted = false;
    std::string lastSubmitted;
    std::vector<Change> lastChanges;
    std::string lastError;
    std::string lastResponse;
    std::vector<RefusedElement> lastRefused;
    HRESULT processFault = S_OK;
    HRESULT timeoutFault = S_OK;
    uint64_t failAfterCommit = 0;
    FailMode failAfterCommitMode = FailMode::Once;
    bool dryRun = false;
};

// A local static is built on first use, and the language makes that safe when several threads
// arrive at once.
State& TheState() {
    static State state;
    return state;
}

// Runs f on the state under its mutex.
template <class F> auto Locked(F f) {
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.mutex);
    // The plain auto return type drops references, so the result is copied while the lock is still
    // held. The mutex is not recursive: f must not call another function that locks this state.
    return f(s);
}

} // namespace

StoreChoice CurrentStoreChoice() {
    return Locked([](State& s) { return s.store; });
}

// The copy shares its pointers with the state. It stays valid when UseMemoryStore installs another
// store, but the settings it points to are the live ones, not a snapshot.
MemoryStore CurrentMemoryStore() {
    return Locked([](State& s) { return s.memory; });
}

void SetMemoryStoreSettings(std::shared_ptr<SettingsList> settings,
                            std::shared_ptr<SlotIndexes> indexes) {
    Locked([&settings, &indexes](State& s) {
        // Swapping leaves the old lists in the parameters, which are destroyed after the mutex is
        // released. The text is dropped because it no longer matches the settings.
        s.memory.settings.swap(settings);
        s.memory.indexes.swap(indexes);
        s.memory.text.reset();
    });
}

ParsedFile LastParsedFile() {
    return Locked([](State& s) { return s.parsedFile; });
}

void SetLastParsedFile(ParsedFile parsed) {
    Locked([&parsed](State& s) { std::swap(s.parsedFile, parsed); });
}

// Apart from the state's mutex because an exchange holds this one while it takes the other for
// short steps. It is a timed mutex so that waiting for a turn can end at the lock deadline.
std::timed_mutex& ExchangeMutex() {
    static std::timed_mutex mutex;
    return mutex;
}

HRESULT InjectedFault(CfgMethod method) {
    return Locked([method](State& s) {
        // Any method other than ProcessDocument gets the fault kept for SetLockTimeout.
        return method == CfgMethod::ProcessDocument ? s.processFault : s.timeoutFault;
    });
}

void ArmFaultAfterCommit() {
    uint64_t n = 0;
    FailMode mode = FailMode::Once;
    Locked([&n, &mode](State& s) {
        std::swap(n, s.failAfterCommit);
        mode = s.failAfterCommitMode;
    });
    if (n != 0)
        FailAllocation(n, mode);
}

bool DryRunWanted() {
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.mutex);
    // Either source is enough: SetDryRun(false) does not cancel a dry run that the environment
    // asks for.
    return s.dryRun || DryRunFromEnvironment();
}

bool SubmittedXmlWanted() {
    return Locked([](State& s) { return s.keepSubmitted; });
}

// Bookkeeping for the control surface is not an allocation of the device.
void NoteSubmission(std::string submittedXml) {
    internal::SeamExemptScope exempt;
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.mutex);
    // Submissions that are refused later count too, since this runs before the document is
    // checked.
    ++s.exchanges;
    s.lastSubmitted.swap(submittedXml);
}

void NoteStoreParse() {
    Locked([](State& s) { ++s.storeParses; });
}

void NoteOutcome(ExchangeOutcome outcome) {
    internal::SeamExemptScope exempt;
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.lastChanges.swap(outcome.changes);
    s.storeWasCreated = outcome.storeCreated;
    // A success clears the message of an earlier failure, and a reason given along with a success
    // is ignored.
    s.lastError = FAILED(outcome.hr) ? outcome.why : std::string();
    s.lastResponse.swap(outcome.response);
    s.lastRefused.swap(outcome.refused);
}

void NoteError(const std::string& why) {
    internal::SeamExemptScope exempt;
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.lastError = why;
}

} // namespace cfgmgr

namespace internal {

void ResetCfgMgr() {
    cfgmgr::State& s = cfgmgr::TheState();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.store = cfgmgr::StoreChoice();
    s.memory = cfgmgr::MemoryStore();
    s.parsedFile = cfgmgr::ParsedFile();
    s.storeWasCreated = false;
    s.exchanges = 0;
    s.storeParses = 0;
    s.keepSubmitted = false;
    std::string().swap(s.lastSubmitted);
    std::vector<Change>().swap(s.lastChanges);
    std::string().swap(s.lastError);
    std::string().swap(s.lastResponse);
    std::vector<RefusedElement>().swap(s.lastRefused);
    s.processFault = S_OK;
    s.timeoutFault = S_OK;
    s.failAfterCommit = 0;
    s.dryRun = false;
    cfgmgr::ResetFileFaults();
}

} // namespace internal

using cfgmgr::Locked;
using cfgmgr::State;
using cfgmgr::TheState;

HRESULT UseMemoryStore(const std::string& xml) {
    try {
        auto settings = std::make_shared<cfgmgr::SettingsList>();
        auto indexes = std::make_shared<cfgmgr::SlotIndexes>();
        std::string why;
        // The text is parsed and copied before the lock is taken, and only moves follow once
        // parsing has succeeded. Text that does not parse, or a lack of memory, therefore leaves
        // the store in use as it was.
        HRESULT hr = cfgmgr::ParseStoreText(xml, settings.get(), &why);
        auto text = FAILED(hr) ? nullptr : std::make_shared<const std::string>(xml);
        State& s = TheState();
        std::lock_guard<std::mutex> hold(s.mutex);
        if (FAILED(hr)) {
            s.lastError = "the memory store's text is not a settings store: " + why;
            return hr;
        }
        s.store = cfgmgr::StoreChoice{cfgmgr::StoreChoice::Kind::Memory, std::string()};
        s.memory.settings = std::move(settings);
        s.memory.indexes = std::move(indexes);
        s.memory.text = std::move(text);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT UseFileStore(const std::string& path) {
    if (path.empty())
        return E_INVALIDARG;
    try {
        State& s = TheState();
        std::lock_guard<std::mutex> hold(s.mutex);
        // The path is only remembered here. Whether a usable file is there shows when the store is
        // next opened.
        s.store = cfgmgr::StoreChoice{cfgmgr::StoreChoice::Kind::File, path};
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void UseDefaultStore() {
    Locked([](State& s) { s.store = cfgmgr::StoreChoice(); });
}

std::string StorePath() {
    cfgmgr::StoreChoice choice = cfgmgr::CurrentStoreChoice();
    // A memory store has no path, so the answer for it is empty, as it is below when no default
    // path can be determined.
    if (choice.kind != cfgmgr::StoreChoice::Kind::Default)
        return choice.path;
    std::string path;
    std::string why;
    return SUCCEEDED(cfgmgr::DefaultStorePath(&path, &why)) ? path : std::string();
}

bool StoreWasCreated() {
    return Locked([](State& s) { return s.storeWasCreated; });
}

uint64_t ExchangeCount() {
    return Locked([](State& s) { return s.exchanges; });
}

uint64_t StoreFileParses() {
    return Locked([](State& s) { return s.storeParses; });
}

std::string LastSubmittedXml() {
    return Locked([](State& s) { return s.lastSubmitted; });
}

void KeepSubmittedXml(bool on) {
    Locked([on](State& s) { s.keepSubmitted = on; });
}

std::vector<Change> LastChangeSet() {
    return Locked([](State& s) { return s.lastChanges; });
}

std::string LastCfgError() {
    return Locked([](State& s) { return s.lastError; });
}

std::string LastResponseXml() {
    return Locked([](State& s) { return s.lastResponse; });
}

std::vector<RefusedElement> LastRefusedElements() {
    return Locked([](State& s) { return s.lastRefused; });
}

void FailCfgMethod(CfgMethod method, HRESULT hr) {
    // The code that asks for the fault acts on it only when FAILED is true of it, so setting S_OK,
    // or another success code, lets the method run.
    Locked([=](State& s) {
        (method == CfgMethod::ProcessDocument ? s.processFault : s.timeoutFault) = hr;
    });
}

void FailAllocationAfterCommit(uint64_t n, FailMode mode) {
    Locked([=](State& s) {
        s.failAfterCommit = n;
        s.failAfterCommitMode = mode;
    });
}

void ClearCfgFaults() {
    Locked([](State& s) {
        s.processFault = s.timeoutFault = S_OK;
        s.failAfterCommit = 0;
    });
}

void SetDryRun(bool on) {
    Locked([on](State& s) { s.dryRun = on; });
}

bool DryRunInEffect() {
    return cfgmgr::DryRunWanted();
}

} // namespace devplatform
