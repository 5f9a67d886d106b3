/*
 * Length, copy and print functions for wide text that work within a stated capacity in characters,
 * terminator included. Copying and printing both write through a BoundedSink, which cuts the text
 * at the capacity, and then terminate it. Text that does not fit is thus left shortened but
 * terminated, and reported as STRSAFE_E_INSUFFICIENT_BUFFER.
 */
#include "../internal/format.h"

#include <devplatform/errors.h>
#include <devplatform/strsafe.h>

namespace {

bool ValidCapacity(size_t cch) {
    return cch != 0 && cch <= STRSAFE_MAX_CCH;
}

// Writes into a destination of fixed capacity, always leaving room for the
// terminator.
class BoundedSink final : public devplatform::internal::WideSink {
public:
    // Capacity must be at least 1, or room_ wraps round; callers check it with ValidCapacity
    // first.
    BoundedSink(WCHAR* dest, size_t capacity) : dest_(dest), room_(capacity - 1) {}
    // Copies what fits even when the whole does not, and returns false for a cut.
    bool Append(const WCHAR* text, size_t n) override {
        size_t take = n < room_ ? n : room_;
        for (size_t i = 0; i < take; ++i)
            dest_[used_ + i] = text[i];
        used_ += take;
        room_ -= take;
        return take == n;
    }
    WCHAR* Terminate() {
        dest_[used_] = 0;
        return dest_ + used_;
    }
    // Room left once terminated, the terminator's own cell included.
    size_t Remaining() const { return room_ + 1; }

private:
    WCHAR* dest_;
    size_t room_;
    size_t used_ = 0;
};

} // namespace

HRESULT StringCchLengthW(const WCHAR* psz, size_t cchMax, size_t* pcchLength) {
    if (pcchLength != nullptr)
        *pcchLength = 0;
    if (psz == nullptr || !ValidCapacity(cchMax))
        return E_INVALIDARG;
    // The terminator must lie within cchMax: "abc" gives 3 with cchMax 4 but E_INVALIDARG with
    // cchMax 3.
    for (size_t n = 0; n < cchMax; ++n) {
        if (psz[n] == 0) {
            if (pcchLength != nullptr)
                *pcchLength = n;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT StringCchCopyExW(WCHAR* pszDest, size_t cchDest, const WCHAR* pszSrc, WCHAR** ppszDestEnd,
                         size_t* pcchRemaining, DWORD dwFlags) {
    if (pszDest == nullptr || !ValidCapacity(cchDest))
        return E_INVALIDARG;
    // An unknown flag, or a null source without STRSAFE_IGNORE_NULLS, still leaves an empty string
    // in the destination. With the flag, a null source copies as empty text.
    if ((dwFlags & ~STRSAFE_IGNORE_NULLS) != 0 ||
        (pszSrc == nullptr && (dwFlags & STRSAFE_IGNORE_NULLS) == 0)) {
        pszDest[0] = 0;
        return E_INVALIDARG;
    }
    BoundedSink sink(pszDest, cchDest);
    bool fits = true;
    if (pszSrc != nullptr) {
        // Reads the source no further than the destination can take, plus
        // one character to tell whether the text ended there.
        size_t n = 0;
        while (n < cchDest - 1 && pszSrc[n] != 0)
            ++n;
        sink.Append(pszSrc, n);
        // With cchDest 4, "abc" stops at n = 3 on its terminator and fits; "abcd" stops at 3 on
        // 'd', so "abc" is kept and the result is a failure.
        fits = pszSrc[n] == 0;
    }
    WCHAR* end = sink.Terminate();
    // The end and the remaining room are reported for cut text too. "ab" in 4 cells leaves 2, the
    // terminator's among them.
    if (ppszDestEnd != nullptr)
        *ppszDestEnd = end;
    if (pcchRemaining != nullptr)
        *pcchRemaining = sink.Remaining();
    return fits ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

HRESULT StringCchPrintfW(WCHAR* pszDest, size_t cchDest, const WCHAR* pszFormat, ...) {
    if (pszDest == nullptr || !ValidCapacity(cchDest))
        return E_INVALIDARG;
    if (pszFormat == nullptr) {
        pszDest[0] = 0;
        return E_INVALIDARG;
    }
    BoundedSink sink(pszDest, cchDest);
    va_list args;
    va_start(args, pszFormat);
    bool fits = devplatform::internal::FormatWide(sink, pszFormat, args);
    va_end(args);
    // Needed after a failed format as well, since the sink may already hold part of the text.
    sink.Terminate();
    return fits ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}
