// The configuration-manager COM class.
#include "emulator_state.h"
#include "exchange.h"

#include "../internal/classes.h"
#include "../internal/dom_internal.h"
#include "../internal/com_object.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <new>

const CLSID CLSID_ConfigManager = {
    0x67C73FBF, 0x999E, 0x44DD, {0xAF, 0x32, 0x48, 0x0E, 0x86, 0xCB, 0x7E, 0xA3}};
const IID IID_IConfigManager = {
    0x483B6126, 0x59B4, 0x493B, {0xA9, 0xE3, 0x97, 0x2B, 0xAF, 0xEB, 0x34, 0x41}};

namespace devplatform {
namespace cfgmgr {

namespace {

class ConfigManager final
    : public internal::SingleInterfaceObject<IConfigManager, IID_IConfigManager> {
public:
    HRESULT ProcessDocument(IXMLDOMNode* document, DWORD flags) override {
        if (!document || flags != CFGMGR_PROCESS_APPLY)
            return E_INVALIDARG;
        xmlNodePtr node = dom::NodeOf(document);
        if (!node)
            return E_INVALIDARG;
        try {
            return ProcessSubmission(node, lockTimeoutMs_, [document](xmlNodePtr q, xmlNodePtr a) {
                return dom::PlaceInPlaceOf(document, q, a);
            });
        } catch (const std::bad_alloc&) {
            NoteOutcome({E_OUTOFMEMORY, std::string(), {}, false, {}, {}});
            return E_OUTOFMEMORY;
        }
    }

    HRESULT ProcessText(BSTR, BSTR* answer) override {
        // The out pointer is cleared even though the method does nothing, so that a caller who
        // frees it afterwards does not free garbage.
        if (answer)
            *answer = nullptr;
        return E_NOTIMPL;
    }
    HRESULT QueryMetadata(BSTR, BSTR* metadata) override {
        if (metadata)
            *metadata = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CancelProcessing() override { return E_NOTIMPL; }

    HRESULT SetLockTimeout(LONG milliseconds) override {
        HRESULT fault = InjectedFault(CfgMethod::SetLockTimeout);
        if (FAILED(fault))
            return fault;
        // The infinite marker is the lowest value accepted. A refused value leaves the earlier
        // timeout in force.
        if (milliseconds < CFGMGR_WAIT_INFINITE)
            return E_INVALIDARG;
        lockTimeoutMs_ = milliseconds;
        return S_OK;
    }

private:
    LONG lockTimeoutMs_ = CFGMGR_WAIT_INFINITE;
};

} // namespace

} // namespace cfgmgr

namespace internal {

HRESULT CreateConfigManager(REFIID riid, void** ppv) {
    return CreateObject<cfgmgr::ConfigManager>(riid, ppv);
}

} // namespace internal

// A failure is also left for LastCfgError, replacing the message there; running out of memory may
// leave that message empty.
HRESULT ReadStoreXml(std::string* xml) {
    if (!xml)
        return E_INVALIDARG;
    std::string why;
    HRESULT hr;
    try {
        hr = cfgmgr::ReadStoreText(xml, &why);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        cfgmgr::NoteError(why);
    return hr;
}

} // namespace devplatform
