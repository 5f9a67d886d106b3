/*
 * Creates objects by class identifier, looking in three tables in a fixed order: registered
 * faults, the built-in classes, then factories registered by tests. A fault thus takes the place
 * of creation for either kind of class, and a built-in class is found before a test factory of the
 * same identifier. The faults and test factories are shared by the whole process, while the check
 * for initialised COM concerns the calling thread alone.
 */
#include "apartment.h"
#include "../internal/classes.h"
#include "../internal/registry.h"
#include "../internal/reset.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <devplatform/xmldom.h>

#include <utility>

namespace {

using Factory = HRESULT (*)(REFIID, void**);

struct ClassEntry {
    const CLSID* clsid;
    Factory factory;
};

const ClassEntry kPlatformClasses[] = {
    {&CLSID_DOMDocument, devplatform::internal::CreateDomDocument},
    {&CLSID_ConfigManager, devplatform::internal::CreateConfigManager},
};

template <class Value> using ClassTable = devplatform::internal::Registry<std::pair<CLSID, Value>>;

struct ClassTables {
    ClassTable<Factory> testClasses;
    ClassTable<HRESULT> faults;
};

// Built on first use, so a registration made during static initialisation still finds the tables
// constructed.
ClassTables& TheTables() {
    static ClassTables tables;
    return tables;
}

// The value is copied out inside the callback, so no reference into the table outlives With; when
// nothing matches, *value is left as it was.
template <class Value> bool Find(ClassTable<Value>& table, const CLSID& clsid, Value* value) {
    return table.With([&](typename ClassTable<Value>::Records& entries) {
        for (const auto& entry : entries) {
            if (entry.first == clsid) {
                *value = entry.second;
                return true;
            }
        }
        return false;
    });
}

// Out of memory throws, as from any test setup.
template <class Value> void Put(ClassTable<Value>& table, const CLSID& clsid, Value value) {
    table.With([&](typename ClassTable<Value>::Records& entries) {
        // Overwriting keeps at most one entry for each class, so the latest registration counts
        // and Find may stop at its first match.
        for (auto& entry : entries) {
            if (entry.first == clsid) {
                entry.second = value;
                return;
            }
        }
        entries.emplace_back(clsid, value);
    });
}

// The class's factory, or the HRESULT that stands in for its creation.
HRESULT LookUp(const CLSID& clsid, Factory* factory) {
    HRESULT fault = S_OK;
    if (Find(TheTables().faults, clsid, &fault))
        return fault;
    for (const ClassEntry& entry : kPlatformClasses) {
        if (*entry.clsid == clsid) {
            *factory = entry.factory;
            return S_OK;
        }
    }
    return Find(TheTables().testClasses, clsid, factory) ? S_OK : REGDB_E_CLASSNOTREG;
}

} // namespace

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
    // Checked first because the result is cleared next, which leaves null behind every later
    // refusal.
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!devplatform::internal::ComInitializedOnThisThread())
        return CO_E_NOTINITIALIZED;
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    Factory factory = nullptr;
    HRESULT hr = LookUp(rclsid, &factory);
    if (FAILED(hr))
        return hr;
    // Asked only after the lookup, so an unknown class gives REGDB_E_CLASSNOTREG even when an
    // outer object is passed.
    if (pUnkOuter != nullptr)
        return CLASS_E_NOAGGREGATION;
    // A factory may have written to *ppv before it failed; the pointer is cleared again so that a
    // failure always comes with null.
    hr = factory(riid, ppv);
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

namespace devplatform {

void FailClassCreation(const CLSID& clsid, HRESULT hr) {
    Put(TheTables().faults, clsid, hr);
}

void ClearClassFaults() {
    // The predicate accepts each entry, which empties the table of faults and leaves the test
    // factories alone.
    TheTables().faults.Erase([](const std::pair<CLSID, HRESULT>&) { return true; });
}

void RegisterTestClass(const CLSID& clsid, HRESULT (*factory)(REFIID, void**)) {
    Put(TheTables().testClasses, clsid, factory);
}

void UnregisterTestClass(const CLSID& clsid) {
    TheTables().testClasses.Erase(
        [&](const std::pair<CLSID, Factory>& entry) { return entry.first == clsid; });
}

namespace internal {

// Test classes stay: each belongs to the test that registered it.
void ResetCom() {
    ClearClassFaults();
}

} // namespace internal
} // namespace devplatform
