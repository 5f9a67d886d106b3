#include "apartment.h"
#include "../internal/classes.h"
#include "../internal/reset.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <devplatform/xmldom.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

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

struct Registry {
    std::mutex lock;
    std::vector<std::pair<CLSID, Factory>> testClasses;
    std::vector<std::pair<CLSID, HRESULT>> faults;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

template <class Value>
const Value* Find(const std::vector<std::pair<CLSID, Value>>& table, const CLSID& clsid) {
    for (const auto& entry : table)
        if (entry.first == clsid)
            return &entry.second;
    return nullptr;
}

template <class Value>
void Put(std::vector<std::pair<CLSID, Value>>& table, const CLSID& clsid, Value value) {
    for (auto& entry : table) {
        if (entry.first == clsid) {
            entry.second = value;
            return;
        }
    }
    table.emplace_back(clsid, value);
}

template <class Value> void Erase(std::vector<std::pair<CLSID, Value>>& table, const CLSID& clsid) {
    table.erase(std::remove_if(table.begin(), table.end(),
                               [&](const std::pair<CLSID, Value>& e) { return e.first == clsid; }),
                table.end());
}

// The class's factory, or the HRESULT that stands in for its creation.
HRESULT LookUp(const CLSID& clsid, Factory* factory) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    if (const HRESULT* fault = Find(registry.faults, clsid))
        return *fault;
    for (const ClassEntry& entry : kPlatformClasses) {
        if (*entry.clsid == clsid) {
            *factory = entry.factory;
            return S_OK;
        }
    }
    if (const Factory* test = Find(registry.testClasses, clsid)) {
        *factory = *test;
        return S_OK;
    }
    return REGDB_E_CLASSNOTREG;
}

} // namespace

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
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
    if (pUnkOuter != nullptr)
        return CLASS_E_NOAGGREGATION;
    hr = factory(riid, ppv);
    if (FAILED(hr))
        *ppv = nullptr;
    return hr;
}

namespace devplatform {

void FailClassCreation(const CLSID& clsid, HRESULT hr) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    Put(registry.faults, clsid, hr);
}

void ClearClassFaults() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.faults.clear();
}

void RegisterTestClass(const CLSID& clsid, HRESULT (*factory)(REFIID, void**)) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    Put(registry.testClasses, clsid, factory);
}

void UnregisterTestClass(const CLSID& clsid) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    Erase(registry.testClasses, clsid);
}

namespace internal {

// Test classes stay: each belongs to the test that registered it.
void ResetCom() {
    ClearClassFaults();
}

} // namespace internal
} // namespace devplatform
