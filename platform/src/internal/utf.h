// Exact conversion between 16-bit text and UTF-8.
#ifndef DEVPLATFORM_INTERNAL_UTF_H
#define DEVPLATFORM_INTERNAL_UTF_H

#include <devplatform/types.h>

#include <string>

namespace devplatform {
namespace internal {

// False for a lone surrogate. Throws std::bad_alloc when memory runs out.
bool Utf16ToUtf8(const WCHAR* text, size_t length, std::string* out);
// False for malformed UTF-8 (overlong forms, surrogates, beyond U+10FFFF).
bool Utf8ToUtf16(const char* text, size_t length, std::u16string* out);

} // namespace internal
} // namespace devplatform

#endif
