/*
 * Formats wide text into a WideSink, knowing only %s, %d, %u, %x and %%. FormatWide passes on runs
 * of ordinary text whole and converts each argument between them, stopping with false as soon as
 * the sink refuses a piece. Widths, precisions and length modifiers are not interpreted, so such a
 * sequence stays as text and consumes no argument.
 */
#include "../internal/format.h"

namespace devplatform {
namespace internal {
namespace {

const WCHAR kNull[] = {'(', 'n', 'u', 'l', 'l', ')'};

size_t Length(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

bool AppendNumber(WideSink& sink, bool negative, uint64_t magnitude, unsigned base) {
    // A 64-bit value takes at most 20 decimal digits, plus a sign; bases below 10 could need more
    // room.
    WCHAR digits[24];
    size_t start = sizeof digits / sizeof digits[0];
    // Digits come out lowest first, so the buffer fills from its end. Testing after the first pass
    // makes zero print as "0".
    do {
        unsigned d = static_cast<unsigned>(magnitude % base);
        digits[--start] = static_cast<WCHAR>(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= base;
    } while (magnitude != 0);
    if (negative)
        digits[--start] = '-';
    return sink.Append(digits + start, sizeof digits / sizeof digits[0] - start);
}

bool AppendSigned(WideSink& sink, int value) {
    // Widened before negation, because the lowest int has no positive counterpart in int.
    int64_t wide = value;
    return AppendNumber(sink, wide < 0, static_cast<uint64_t>(wide < 0 ? -wide : wide), 10);
}

} // namespace

bool FormatWide(WideSink& sink, const WCHAR* format, va_list args) {
    // Start of the ordinary text not yet sent to the sink.
    const WCHAR* literal = format;
    const WCHAR* p = format;
    while (*p != 0) {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (!sink.Append(literal, static_cast<size_t>(p - literal)))
            return false;
        // For a percent sign at the very end this reads the terminator, which falls to the default
        // case.
        WCHAR conversion = p[1];
        bool ok = true;
        switch (conversion) {
        case 's': {
            const WCHAR* text = va_arg(args, const WCHAR*);
            ok = text != nullptr ? sink.Append(text, Length(text))
                                 : sink.Append(kNull, sizeof kNull / sizeof kNull[0]);
            break;
        }
        case 'd':
            ok = AppendSigned(sink, va_arg(args, int));
            break;
        case 'u':
            ok = AppendNumber(sink, false, va_arg(args, unsigned), 10);
            break;
        case 'x':
            ok = AppendNumber(sink, false, va_arg(args, unsigned), 16);
            break;
        case '%':
            ok = sink.Append(p, 1);
            break;
        default:
            // Not a conversion of ours: the percent sign stays as text and
            // the next character (if any) is read as ordinary text.
            literal = p;
            // Steps over the percent sign alone, so "50%" ends the loop with "%" pending, and the
            // final Append sends it.
            ++p;
            continue;
        }
        if (!ok)
            return false;
        p += 2;
        literal = p;
    }
    return sink.Append(literal, static_cast<size_t>(p - literal));
}

} // namespace internal
} // namespace devplatform
