// The configuration manager: processes provisioning documents in place
// against the device's settings.
#ifndef DEVPLATFORM_CFGMGR_H
#define DEVPLATFORM_CFGMGR_H

#include "com.h"
#include "oleauto.h"
#include "xmldom.h"

// Timeout value for SetLockTimeout: wait as long as it takes.
#define CFGMGR_WAIT_INFINITE (-1)
// ProcessDocument flag: apply the document (queries answered, changes
// committed) and leave the answer in it.
#define CFGMGR_PROCESS_APPLY 0x1u

struct IConfigManager : IUnknown {
    // Processes a "wap-provisioningdoc" in place: queries are replaced by
    // their answers, changes are applied all-or-nothing.
    virtual HRESULT ProcessDocument(IXMLDOMNode* document, DWORD flags) = 0;
    // Not implemented by the emulator (E_NOTIMPL).
    virtual HRESULT ProcessText(BSTR request, BSTR* answer) = 0;
    // Not implemented by the emulator (E_NOTIMPL).
    virtual HRESULT QueryMetadata(BSTR characteristicType, BSTR* metadata) = 0;
    // Not implemented by the emulator (E_NOTIMPL).
    virtual HRESULT CancelProcessing() = 0;
    // How long an exchange waits for the settings store, in milliseconds;
    // CFGMGR_WAIT_INFINITE waits as long as it takes.
    virtual HRESULT SetLockTimeout(LONG milliseconds) = 0;

protected:
    ~IConfigManager() {}
};

extern const CLSID CLSID_ConfigManager;
extern const IID IID_IConfigManager;

#endif
