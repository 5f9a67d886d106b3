// The platform's owners, by the names the benchmarks use.
#ifndef CMUTILS_BENCH_COM_HOLDER_H
#define CMUTILS_BENCH_COM_HOLDER_H

#include <devplatform/holders.h>

namespace bench {

template <class T> using Com = devplatform::ComPtr<T>;
using devplatform::Bstr;

} // namespace bench

#endif
