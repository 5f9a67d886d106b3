// The general heap: allocation by byte count and its matching release.
#ifndef DEVPLATFORM_HEAP_H
#define DEVPLATFORM_HEAP_H

#include "types.h"

typedef void* HLOCAL;

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Returns a block of uBytes bytes (32-bit count, as on the device), or null
// when memory runs out. Unknown flags give null.
HLOCAL LocalAlloc(UINT uFlags, UINT uBytes);
// Releases a block of LocalAlloc; null is accepted. Returns null on success.
HLOCAL LocalFree(HLOCAL hMem);

#endif
