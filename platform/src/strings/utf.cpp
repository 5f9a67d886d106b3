/*
 * Converts strictly between UTF-8 and UTF-16, one code point at a time. Utf16ToUtf8 joins
 * surrogate pairs and encodes through AppendUtf8; Utf8ToUtf16 decodes through DecodeUtf8 and
 * splits code points above 0xFFFF into pairs. Malformed input stops the conversion with false,
 * leaving in the output what was converted before it. Lengths are explicit, so zero characters
 * pass through as ordinary ones.
 */
#include "../internal/utf.h"

namespace devplatform {
namespace internal {

// Does not check c, so callers must pass no surrogate and nothing above 0x10FFFF. 0xE9 takes the
// two-byte form: C3 A9.
void AppendUtf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Returns the bytes used, or 0 for malformed input, leaving *code unset. Length must be at least
// 1, as the first byte is read before any check. E2 82 AC starts with c = 2, becomes 0x82, then
// 0x20AC, and returns 3.
size_t DecodeUtf8(const char* text, size_t length, uint32_t* code) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    uint32_t c = s[0];
    size_t extra;
    uint32_t min;
    if (c < 0x80) {
        extra = 0;
        min = 0;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        min = 0x80;
        c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        min = 0x800;
        c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        min = 0x10000;
        c &= 0x07;
    } else {
        return 0;
    }
    // The sequence is cut off by the end of the input.
    if (length <= extra)
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[k] & 0x3Fu);
    }
    // min rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *code = c;
    return extra + 1;
}

bool Utf16ToUtf8(const WCHAR* text, size_t length, std::string* out) {
    out->clear();
    out->reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step below skips
            // the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        AppendUtf8(c, out);
    }
    return true;
}

bool Utf8ToUtf16(const char* text, size_t length, std::u16string* out) {
    out->clear();
    // Enough for the whole result, as no sequence yields more units than it has bytes.
    out->reserve(length);
    for (size_t i = 0; i < length;) {
        uint32_t c = 0;
        const size_t bytes = DecodeUtf8(text + i, length - i, &c);
        if (bytes == 0)
            return false;
        if (c >= 0x10000) {
            // 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            c -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(c));
        }
        i += bytes;
    }
    return true;
}

} // namespace internal
} // namespace devplatform
