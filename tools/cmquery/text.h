// Conversion between the command line's UTF-8 and the device's 16-bit text.
#ifndef CMQUERY_TEXT_H
#define CMQUERY_TEXT_H

#include <devplatform/types.h>

#include <string>

namespace cmquery {

// The bytes of the UTF-8 sequence at text[i] (*code gets its code point),
// 0 when the byte there starts none: overlong forms, surrogates, code
// points past U+10FFFF and cut sequences are none.
size_t Utf8At(const std::string& text, size_t i, char32_t* code = nullptr);

// False when utf8 is not valid UTF-8 (or encodes a surrogate).
bool Utf8ToWide(const std::string& utf8, std::u16string* wide);

// A lone surrogate becomes U+FFFD; null gives the empty string.
std::string WideToUtf8(const WCHAR* text, size_t length);
std::string WideToUtf8(const WCHAR* text);

// False when the text holds a control character other than tab, newline
// and carriage return: XML, and so the device's store, cannot hold one.
bool StorableText(const std::string& utf8);

// Text from the command line; throws UsageError when it is not UTF-8.
std::u16string ToWide(const std::string& utf8);

// A-Z lowered, the rest as it is: names as the device compares them.
std::string AsciiFolded(const std::string& text);

inline const WCHAR* Wide(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

} // namespace cmquery

#endif
