#include "failure.h"

#include "hresult_names.h"
#include "text.h"

#include <devplatform/control.h>

namespace cmquery {

namespace {

std::string WithReason(std::string line) {
    const std::string reason = devplatform::LastCfgError();
    return reason.empty() ? line : line + ": " + reason;
}

} // namespace

std::string DescribeLibraryFailure(const CSimpleExcept& failure) {
    std::string function = failure.m_pszFunction != nullptr ? failure.m_pszFunction : "CMQuery";
    return WithReason(WideToUtf8(failure.m_pszMessage) + " (" + DescribeHResult(failure.m_hr) +
                      ") in " + function);
}

std::string DescribeSubmissionFailure(HRESULT hr, const char* failed) {
    return WithReason(std::string(failed) + " (" + DescribeHResult(hr) +
                      ") in CMQuery::SendConfigDocument");
}

} // namespace cmquery
