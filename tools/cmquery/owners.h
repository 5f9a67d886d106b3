// The platform's owners, by their own names, for what the library and the
// DOM hand out: each releases its resource exactly once, on every path.
#ifndef CMQUERY_OWNERS_H
#define CMQUERY_OWNERS_H

#include <devplatform/holders.h>

namespace cmquery {

using devplatform::Bstr;
using devplatform::ComPtr;
using devplatform::HeapPtr;
using devplatform::Variant;

} // namespace cmquery

#endif
