// 16-bit text helpers and small owners for tests.
#ifndef TESTS_SUPPORT_WIDE_TEXT_H
#define TESTS_SUPPORT_WIDE_TEXT_H

#include <devplatform/holders.h>
#include <devplatform/types.h>

#include <ostream>
#include <string>

inline const WCHAR* W(const char16_t* text) {
    return reinterpret_cast<const WCHAR*>(text);
}
inline const WCHAR* W(const std::u16string& text) {
    return W(text.c_str());
}

// The text up to its terminator; "(null)" for a null pointer.
inline std::u16string U(const WCHAR* text) {
    return text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"(null)";
}

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

using devplatform::Bstr;
using devplatform::ComPtr;
using devplatform::HeapPtr;
using devplatform::Variant;

#endif
