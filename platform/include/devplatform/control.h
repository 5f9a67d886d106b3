// Control surface of the platform stand-in. Used by tests, benchmarks and
// the command-line tool; never by the device library. Its functions may
// throw std::bad_alloc.
#ifndef DEVPLATFORM_CONTROL_H
#define DEVPLATFORM_CONTROL_H

#include "types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devplatform {

// ---- Allocation seam -------------------------------------------------------
// Every allocation of the stand-in (heap, BSTR, COM objects, DOM nodes and
// libxml2's own memory) asks the seam first.

enum class FailMode { Once, FromThenOn };

// The nth allocation from now (1-based) fails; with FromThenOn every later
// one fails too. n == 0 clears the fault.
void FailAllocation(uint64_t n, FailMode mode = FailMode::Once);
void ClearAllocationFault();
// Number of allocations that failed because of FailAllocation since it was
// last called.
uint64_t InjectedFailures();
// Allocations asked of the seam since the process started.
uint64_t AllocationsSeen();
// The seam's verdict for one allocation made outside the stand-in (a test's
// operator new): false means this allocation must fail.
bool SeamAllowsAllocation();

struct LiveCounts {
    uint64_t heapBlocks = 0;   // LocalAlloc blocks
    uint64_t bstrs = 0;        // SysAlloc* strings
    uint64_t comObjects = 0;   // live COM objects (DOM nodes included)
    uint64_t xmlBlocks = 0;    // blocks of the XML trees behind documents
    uint64_t pooledBlocks = 0; // of those, the ones taken from the node pools
    bool operator==(const LiveCounts& o) const {
        return heapBlocks == o.heapBlocks && bstrs == o.bstrs && comObjects == o.comObjects &&
               xmlBlocks == o.xmlBlocks && pooledBlocks == o.pooledBlocks;
    }
    bool operator!=(const LiveCounts& o) const { return !(*this == o); }
};
LiveCounts Live();
std::string Describe(const LiveCounts& counts);

// ---- Debug output ----------------------------------------------------------
// While capturing, every debug print is kept as one entry, exactly as
// formatted (line endings as the caller wrote them).
void StartDebugCapture();
std::vector<std::u16string> StopDebugCapture();
std::vector<std::u16string> CapturedDebugLines();
// Zone mask of the most recently registered zone table. Returns false when
// no table is registered.
bool SetZoneMask(ULONG mask);
bool GetZoneMask(ULONG* mask);
// Forgets every registered zone table (tests that register their own).
void ForgetZoneTables();
// Whether the module asked for no thread notifications.
bool ThreadCallsDisabled(HMODULE module);

// ---- Access right ----------------------------------------------------------
// Result of the access-right check; S_OK unless denied by a setting.
void SetAccessCheckResult(HRESULT hr);
void ResetAccessCheck();

// ---- COM -------------------------------------------------------------------
// Creating the class fails with hr (until cleared).
void FailClassCreation(const CLSID& clsid, HRESULT hr);
void ClearClassFaults();
// Reference count of a live COM object (AddRef then Release).
ULONG RefCount(void* unknown);
// A class of the test's own that CoCreateInstance creates like the stand-in's
// classes, until unregistered.
void RegisterTestClass(const CLSID& clsid, HRESULT (*factory)(REFIID riid, void** ppv));
void UnregisterTestClass(const CLSID& clsid);

// ---- Configuration-manager emulator ---------------------------------------
enum class CfgMethod { ProcessDocument, SetLockTimeout };

struct Change {
    enum class Kind { Added, Changed, Removed };
    Kind kind;
    std::string path;     // "CM_GPRSEntries/Internet/UserName"
    std::string oldValue; // empty for Added; "********" for passwords
    std::string newValue; // empty for Removed; "********" for passwords
};

// Secrets: the device answers a parm of this name (any case of "Password")
// with kMaskedSecret and lists its changes so, and a submitted kMaskedSecret
// leaves the stored value as it is.
bool IsSecretParm(std::string_view name);
extern const char kMaskedSecret[];

// Settings held in memory from provisioning XML (a "wap-provisioningdoc").
HRESULT UseMemoryStore(const std::string& xml);
// Settings in a file; created from the sample device when it is absent.
HRESULT UseFileStore(const std::string& path);
// Back to the default: CMUTILS_STORE, else the per-user store.
void UseDefaultStore();
// The store's path in use (empty for a memory store).
std::string StorePath();
// Whether the last exchange created the store file from the sample device.
bool StoreWasCreated();
HRESULT ReadStoreXml(std::string* xml);
uint64_t ExchangeCount();
// How often this process parsed the text of a store file it read.
uint64_t StoreFileParses();
// The last submitted document as text, kept only while KeepSubmittedXml is
// on (off by default and after ResetAll: writing a whole working document
// out as text costs about as much as answering it).
std::string LastSubmittedXml();
void KeepSubmittedXml(bool on);
// Changes committed by the last submission (or, in dry-run, that it would
// have committed).
std::vector<Change> LastChangeSet();
// A sentence saying why the last failed exchange failed.
std::string LastCfgError();
// An element of a refused submission and why it failed. path names it by
// the types and names from the top-level characteristic down
// ("CM_GPRSEntries/Internet/Enabled").
struct RefusedElement {
    std::string path;
    std::string desc;
};
// The response to the last exchange when its submission was refused: the
// submission with each failing element replaced by its error form
// ("parm-error", ...) carrying a "desc". Empty after any other outcome.
std::string LastResponseXml();
// The failing elements of that refusal, in document order.
std::vector<RefusedElement> LastRefusedElements();
void FailCfgMethod(CfgMethod method, HRESULT hr);
// Once the next exchange has committed its change, sets FailAllocation(n,
// mode) for what follows: a fault past the store's write however many
// allocations came before it, which libxml2's randomised hashing makes
// vary. That allocation fault replaces any then pending, and is cleared as
// any is (ClearAllocationFault, ResetAll). Until the commit, n == 0 or
// ClearCfgFaults withdraws it.
void FailAllocationAfterCommit(uint64_t n, FailMode mode = FailMode::Once);
void ClearCfgFaults();
void SetDryRun(bool on);
// Whether submissions are dry runs now: SetDryRun or CMUTILS_DRY_RUN.
bool DryRunInEffect();

// ---- Store file faults -----------------------------------------------------
// The store's file calls: open, read, write, flush (fsync), rename (and link),
// lock (flock), chmod (fchmod and fchown).
enum class FileOp { Open, Read, Write, Flush, Rename, Lock, Chmod };
// Every `op` on the store's files fails with errno `err` (until cleared).
void FailFileOp(FileOp op, int err);
// The nth store file call from now (1-based, of any kind) fails with errno
// `err`; with FromThenOn every later one too. n == 0 clears the fault.
void FailFileCall(uint64_t n, int err, FailMode mode = FailMode::Once);
// Store file calls that failed because of FailFileCall since it was last
// called, and the kind of the first of them.
uint64_t InjectedFileFailures();
FileOp FirstFailedFileOp();
void ClearFileFaults();

// ---- Everything back to the defaults (faults, capture, store) -------------
void ResetAll();

} // namespace devplatform

#endif
