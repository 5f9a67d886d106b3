// Names of the platform's result codes, for error lines people can read.
#ifndef CMQUERY_HRESULT_NAMES_H
#define CMQUERY_HRESULT_NAMES_H

#include <devplatform/types.h>

#include <string>

namespace cmquery {

// "E_INVALIDARG, 0x80070057" for a known code, "0x80040200" otherwise.
std::string DescribeHResult(HRESULT hr);

} // namespace cmquery

#endif
