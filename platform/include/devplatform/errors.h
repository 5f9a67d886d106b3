// Every HRESULT the platform stand-in returns, with its name.
#ifndef DEVPLATFORM_ERRORS_H
#define DEVPLATFORM_ERRORS_H

#include "types.h"

#define DEVPLATFORM_HR(v) (static_cast<HRESULT>(static_cast<uint32_t>(v)))

// General COM and Win32-derived codes.
#define S_OK DEVPLATFORM_HR(0x00000000)
#define S_FALSE DEVPLATFORM_HR(0x00000001)
#define E_NOTIMPL DEVPLATFORM_HR(0x80004001)
#define E_NOINTERFACE DEVPLATFORM_HR(0x80004002)
#define E_POINTER DEVPLATFORM_HR(0x80004003)
#define E_FAIL DEVPLATFORM_HR(0x80004005)
#define E_UNEXPECTED DEVPLATFORM_HR(0x8000FFFF)
#define E_ACCESSDENIED DEVPLATFORM_HR(0x80070005)
#define E_OUTOFMEMORY DEVPLATFORM_HR(0x8007000E)
#define E_INVALIDARG DEVPLATFORM_HR(0x80070057)

// COM runtime.
#define CLASS_E_NOAGGREGATION DEVPLATFORM_HR(0x80040110)
#define REGDB_E_CLASSNOTREG DEVPLATFORM_HR(0x80040154)
#define CO_E_NOTINITIALIZED DEVPLATFORM_HR(0x800401F0)
#define RPC_E_CHANGED_MODE DEVPLATFORM_HR(0x80010106)

// Bounded text: the result did not fit the destination.
#define STRSAFE_E_INSUFFICIENT_BUFFER DEVPLATFORM_HR(0x8007007A)

// Module loader: an entry routine refused the load (ERROR_DLL_INIT_FAILED).
#define LOADER_E_INIT_REFUSED DEVPLATFORM_HR(0x8007045A)
// Module loader: the module file could not be opened (ERROR_MOD_NOT_FOUND).
#define LOADER_E_NOT_FOUND DEVPLATFORM_HR(0x8007007E)

// XML DOM: a node of this type cannot be used here (a second document
// element, an ancestor under its own descendant, a foreign document's node).
#define XMLDOM_E_HIERARCHY DEVPLATFORM_HR(0x80070491)
// XML DOM: an attribute's entity references expand far past the text its
// document spells for them (ERROR_INVALID_DATA).
#define XMLDOM_E_EXPANSION DEVPLATFORM_HR(0x8007000D)

// Configuration manager: the platform's documented result codes.
#define CFGMGR_E_OBJECT_BUSY DEVPLATFORM_HR(0x80042001)
#define CFGMGR_E_ENTRY_NOT_FOUND DEVPLATFORM_HR(0x80042004)
#define CFGMGR_E_PROVIDER_FAULT DEVPLATFORM_HR(0x80042007)
#define CFGMGR_E_TRANSACTION_FAILED DEVPLATFORM_HR(0x80042008)
#define CFGMGR_E_BAD_XML DEVPLATFORM_HR(0x80042009)

#endif
