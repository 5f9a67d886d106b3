// The one printf-style formatter for 16-bit text, behind StringCchPrintfW
// and NKDbgPrintfW: %s (16-bit string, null as "(null)"), %d, %u, %x, %%;
// any other conversion is copied as written.
#ifndef DEVPLATFORM_INTERNAL_FORMAT_H
#define DEVPLATFORM_INTERNAL_FORMAT_H

#include <devplatform/types.h>

#include <cstdarg>

namespace devplatform {
namespace internal {

class WideSink {
public:
    // Takes n characters; false when not all of them fit (it keeps what fits).
    virtual bool Append(const WCHAR* text, size_t n) = 0;

protected:
    ~WideSink() = default;
};

// Formats into the sink; stops at the first refusal and returns false.
bool FormatWide(WideSink& sink, const WCHAR* format, va_list args);

} // namespace internal
} // namespace devplatform

#endif
