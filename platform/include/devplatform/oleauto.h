// Automation strings (BSTR) and variants.
#ifndef DEVPLATFORM_OLEAUTO_H
#define DEVPLATFORM_OLEAUTO_H

#include "types.h"

// A BSTR points at 16-bit text preceded by its byte length (32-bit) and
// followed by a terminator; embedded zeros are allowed. Null counts as empty.
typedef OLECHAR* BSTR;
typedef short VARIANT_BOOL;
typedef unsigned short VARTYPE;

static_assert(sizeof(VARIANT_BOOL) == 2, "VARIANT_BOOL is 16-bit");

#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_INT = 22,
    VT_UINT = 23
};

struct VARIANT {
    VARTYPE vt;
    unsigned short wReserved1;
    unsigned short wReserved2;
    unsigned short wReserved3;
    union {
        LONG lVal;
        INT intVal;
        UINT uintVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
    };
};

// A new BSTR holding a copy of psz (up to its terminator); null psz or no
// memory gives null.
BSTR SysAllocString(const OLECHAR* psz);
// A new BSTR of cch characters copied from psz (zeros kept), or of cch
// zero characters when psz is null; null when memory runs out.
BSTR SysAllocStringLen(const OLECHAR* psz, UINT cch);
void SysFreeString(BSTR bstr);
// Characters in the BSTR, embedded zeros included; 0 for null.
UINT SysStringLen(BSTR bstr);

void VariantInit(VARIANT* pvar);
// Frees what the variant holds (a BSTR for VT_BSTR) and leaves it VT_EMPTY.
// Unknown types give E_INVALIDARG and leave the variant as it was.
HRESULT VariantClear(VARIANT* pvar);

#endif
