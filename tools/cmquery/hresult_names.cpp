/*
 * Turns a result code into text by searching a fixed table from the top; a code that is not in the
 * table is given as its hexadecimal value alone.
 */
#include "hresult_names.h"

#include <devplatform/errors.h>

#include <cstdio>

namespace cmquery {

namespace {

struct NamedCode {
    HRESULT code;
    const char* name;
};

// The # operator takes the argument as it is spelled, before macro expansion, so the name stays
// symbolic even where the code is itself a macro. Name and value cannot drift apart this way.
#define CMQUERY_NAMED(code)                                                                        \
    { code, #code }
const NamedCode kCodes[] = {
    CMQUERY_NAMED(S_OK),
    CMQUERY_NAMED(S_FALSE),
    CMQUERY_NAMED(E_NOTIMPL),
    CMQUERY_NAMED(E_NOINTERFACE),
    CMQUERY_NAMED(E_POINTER),
    CMQUERY_NAMED(E_FAIL),
    CMQUERY_NAMED(E_UNEXPECTED),
    CMQUERY_NAMED(E_ACCESSDENIED),
    CMQUERY_NAMED(E_OUTOFMEMORY),
    CMQUERY_NAMED(E_INVALIDARG),
    CMQUERY_NAMED(CLASS_E_NOAGGREGATION),
    CMQUERY_NAMED(REGDB_E_CLASSNOTREG),
    CMQUERY_NAMED(CO_E_NOTINITIALIZED),
    CMQUERY_NAMED(RPC_E_CHANGED_MODE),
    CMQUERY_NAMED(STRSAFE_E_INSUFFICIENT_BUFFER),
    CMQUERY_NAMED(LOADER_E_INIT_REFUSED),
    CMQUERY_NAMED(LOADER_E_NOT_FOUND),
    CMQUERY_NAMED(XMLDOM_E_HIERARCHY),
    CMQUERY_NAMED(XMLDOM_E_EXPANSION),
    CMQUERY_NAMED(CFGMGR_E_OBJECT_BUSY),
    CMQUERY_NAMED(CFGMGR_E_ENTRY_NOT_FOUND),
    CMQUERY_NAMED(CFGMGR_E_PROVIDER_FAULT),
    CMQUERY_NAMED(CFGMGR_E_TRANSACTION_FAILED),
    CMQUERY_NAMED(CFGMGR_E_BAD_XML),
};
#undef CMQUERY_NAMED

} // namespace

std::string DescribeHResult(HRESULT hr) {
    char hex[16];
    // Failure codes are negative as HRESULT; the cast prints their bits as eight digits. The text
    // takes 10 characters and a terminator, within the 16 reserved.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
    for (const NamedCode& known : kCodes)
        if (known.code == hr)
            return std::string(known.name) + ", " + hex;
    return hex;
}

} // namespace cmquery
