/*
 * Converts between UTF-8 and 16-bit text, and tests or folds UTF-8 strings. Utf8At does all the
 * decoding: Utf8ToWide steps through the text with it, and ToWide turns a refusal into a
 * UsageError. The directions differ on bad input: malformed UTF-8 fails the whole conversion,
 * while a broken surrogate on the way back is replaced and the rest is kept.
 */
#include "text.h"

#include "failure.h"

namespace cmquery {

namespace {

// Bytes in the sequence that starts with lead, 0 for a byte that cannot lead.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only start overlong forms; 80 to BF are
    // continuation bytes, and leads above F4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

void AppendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (c >> 18));
        *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

size_t Utf8At(const std::string& text, size_t i, char32_t* code) {
    // Indexed by sequence length: the smallest code point that needs that many bytes. E0 80 80 has
    // a valid lead and valid continuation bytes but decodes to 0, below 0x800, and is refused as
    // overlong.
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int length = SequenceLength(lead);
    if (length == 0 || i + length > text.size())
        return 0;
    // The mask keeps the payload bits of the lead, 0x0F for length 3. E2 82 AC starts with 0x2,
    // becomes 0x82 with the second byte and 0x20AC with the third.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < kSmallest[length] || c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c))
        return 0;
    if (code != nullptr)
        *code = c;
    return static_cast<size_t>(length);
}

bool Utf8ToWide(const std::string& utf8, std::u16string* wide) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t length = Utf8At(utf8, i, &c);
        if (length == 0)
            return false;
        // Code points past U+FFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper
        // ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    // Handed over only at the end, so *wide keeps its old content when the input is refused.
    wide->swap(out);
    return true;
}

bool StorableText(const std::string& utf8) {
    for (char c : utf8) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters without this cast.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return false;
    }
    return true;
}

std::u16string ToWide(const std::string& utf8) {
    std::u16string wide;
    if (!Utf8ToWide(utf8, &wide))
        throw UsageError("an argument is not valid UTF-8");
    return wide;
}

std::string WideToUtf8(const WCHAR* text, size_t length) {
    std::string out;
    for (size_t i = 0; text != nullptr && i < length; ++i) {
        char32_t c = text[i];
        // Undoes the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The length test
        // comes first, so a high surrogate at the very end reads nothing beyond the text.
        if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = 0xFFFD;
        }
        AppendUtf8(c, &out);
    }
    return out;
}

std::string WideToUtf8(const WCHAR* text) {
    size_t length = 0;
    while (text != nullptr && text[length] != 0)
        ++length;
    return WideToUtf8(text, length);
}

std::string AsciiFolded(const std::string& text) {
    std::string folded = text;
    // A plain range test does not depend on the locale and leaves the bytes of multi-byte
    // sequences alone.
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

} // namespace cmquery
