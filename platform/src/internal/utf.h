// Exact conversion between 16-bit text and UTF-8.
#ifndef DEVPLATFORM_INTERNAL_UTF_H
#define DEVPLATFORM_INTERNAL_UTF_H

#include <devplatform/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace devplatform {
namespace internal {

// A code point XML 1.0 allows in a document (its Char production).
inline bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends one code point (at most U+10FFFF, no surrogate) as UTF-8.
// Throws std::bad_alloc when memory runs out.
void AppendUtf8(uint32_t code, std::string* out);
// The length of the well-formed UTF-8 character at text, with its code
// point in *code; 0 for a malformed one (overlong forms, surrogates, beyond
// U+10FFFF, cut short).
size_t DecodeUtf8(const char* text, size_t length, uint32_t* code);

// False for a lone surrogate. Throws std::bad_alloc when memory runs out.
bool Utf16ToUtf8(const WCHAR* text, size_t length, std::string* out);
// False for malformed UTF-8 (overlong forms, surrogates, beyond U+10FFFF).
bool Utf8ToUtf16(const char* text, size_t length, std::u16string* out);

} // namespace internal
} // namespace devplatform

#endif
