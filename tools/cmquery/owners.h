// Small owners for what the library and the DOM hand out: each releases its
// resource exactly once, on every path.
#ifndef CMQUERY_OWNERS_H
#define CMQUERY_OWNERS_H

#include <devplatform/holders.h>

namespace cmquery {

// Text from the general heap (the library's results): LocalFree.
using HeapText = devplatform::HeapPtr<WCHAR>;
template <class T> using ComRef = devplatform::ComPtr<T>;
using devplatform::Bstr;
using devplatform::Variant;

} // namespace cmquery

#endif
