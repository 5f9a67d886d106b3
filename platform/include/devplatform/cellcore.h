// The cellcore library's access-right check.
#ifndef DEVPLATFORM_CELLCORE_H
#define DEVPLATFORM_CELLCORE_H

#include "types.h"

// Asks whether the calling process holds the access right of a component's
// entry point. Negative (E_ACCESSDENIED) means it does not.
HRESULT CellcoreCheckApiAccess(const WCHAR* pszComponent, const WCHAR* pszEntry, DWORD dwAccess);

#endif
