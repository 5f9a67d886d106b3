// Basic types of the device platform. The device is ILP32 with 16-bit wide
// text; these typedefs keep those widths on LP64 Linux as well.
#ifndef DEVPLATFORM_TYPES_H
#define DEVPLATFORM_TYPES_H

#include <cstddef>
#include <cstdint>

typedef unsigned short WCHAR;
typedef WCHAR OLECHAR;
typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef void* LPVOID;
typedef void* HANDLE;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static_assert(sizeof(WCHAR) == 2, "wide text is 16-bit on the device");
static_assert(sizeof(HRESULT) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4,
              "result codes and longs are 32-bit on the device");
static_assert(sizeof(DWORD) == 4 && sizeof(UINT) == 4 && sizeof(BOOL) == 4,
              "DWORD, UINT and BOOL are 32-bit on the device");

// Marks what a module exports from its shared object.
#define PLATFORM_EXPORT __attribute__((visibility("default")))

// 16-bit text literal: WTEXT("abc") is a const WCHAR* to u"abc".
static_assert(sizeof(char16_t) == sizeof(WCHAR) && alignof(char16_t) == alignof(WCHAR),
              "16-bit literals stand in for WCHAR text");
#define WTEXT(s) (reinterpret_cast<const WCHAR*>(u"" s))

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#endif
