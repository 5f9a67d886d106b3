// The platform's owners, by their own names, for the benchmarks.
#ifndef CMUTILS_BENCH_OWNERS_H
#define CMUTILS_BENCH_OWNERS_H

#include <devplatform/holders.h>

namespace bench {

using devplatform::Bstr;
using devplatform::ComPtr;

} // namespace bench

#endif
