/*
 * Unbounded wide-string length and copy that accept null pointers. lstrcpyW needs a destination
 * with room for the source and its terminator.
 */
#include <devplatform/strsafe.h>

int lstrlenW(const WCHAR* psz) {
    if (psz == nullptr)
        return 0;
    int n = 0;
    while (psz[n] != 0)
        ++n;
    return n;
}

WCHAR* lstrcpyW(WCHAR* pszDest, const WCHAR* pszSrc) {
    if (pszDest == nullptr || pszSrc == nullptr)
        return nullptr;
    WCHAR* out = pszDest;
    while ((*out++ = *pszSrc++) != 0) {
    }
    return pszDest;
}
