// Bounded 16-bit text operations. Counts are in characters and include the
// terminator. A result that does not fit is a failure, never silent.
#ifndef DEVPLATFORM_STRSAFE_H
#define DEVPLATFORM_STRSAFE_H

#include "types.h"

// Largest destination or limit any bounded operation accepts (callers pass
// their own, smaller limits; the library's texts are limited to 65,536
// characters including the terminator).
#define STRSAFE_MAX_CCH 2147483647u

// StringCchCopyExW flag: a null source counts as empty text.
#define STRSAFE_IGNORE_NULLS 0x00000100u

// Length of psz before its terminator. E_INVALIDARG when psz is null, when
// cchMax is 0 or above STRSAFE_MAX_CCH, or when no terminator lies within
// the first cchMax characters; *pcchLength (if given) is 0 then.
HRESULT StringCchLengthW(const WCHAR* psz, size_t cchMax, size_t* pcchLength);

// Copies pszSrc into pszDest (capacity cchDest). *ppszDestEnd points at the
// terminator written and *pcchRemaining counts the room left, terminator
// included (both also after a truncation). Text that does not fit is
// truncated, terminated and reported as STRSAFE_E_INSUFFICIENT_BUFFER. Null pszDest, cchDest of 0
// or above STRSAFE_MAX_CCH, or a null source without STRSAFE_IGNORE_NULLS: E_INVALIDARG (pszDest,
// when writable, is left terminated).
HRESULT StringCchCopyExW(WCHAR* pszDest, size_t cchDest, const WCHAR* pszSrc, WCHAR** ppszDestEnd,
                         size_t* pcchRemaining, DWORD dwFlags);

// Formatted print into pszDest (capacity cchDest). Conversions: %s (a 16-bit
// string; null prints "(null)"), %d, %u, %x, %%; any other is copied as
// written. Overflow: truncated, terminated, STRSAFE_E_INSUFFICIENT_BUFFER.
HRESULT StringCchPrintfW(WCHAR* pszDest, size_t cchDest, const WCHAR* pszFormat, ...);

// Plain, unbounded length and copy of terminated 16-bit text (0 and null
// for a null argument).
int lstrlenW(const WCHAR* psz);
WCHAR* lstrcpyW(WCHAR* pszDest, const WCHAR* pszSrc);

#endif
