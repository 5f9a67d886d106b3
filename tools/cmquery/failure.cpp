#include "failure.h"

#include "hresult_names.h"
#include "text.h"

#include <devplatform/control.h>

namespace cmquery {

namespace {

// A refused submission adds a line for each element it marked.
std::string WithReason(std::string line) {
    const std::string reason = devplatform::LastCfgError();
    if (!reason.empty())
        line += ": " + reason;
    for (const devplatform::RefusedElement& element : devplatform::LastRefusedElements())
        line += "\n  " + element.path + ": " + element.desc;
    return line;
}

} // namespace

std::string DescribeLibraryFailure(const CSimpleExcept& failure) {
    std::string function = failure.m_pszFunction != nullptr ? failure.m_pszFunction : "CMQuery";
    return WithReason(WideToUtf8(failure.m_pszMessage) + " (" + DescribeHResult(failure.m_hr) +
                      ") in " + function);
}

std::string DescribeSubmissionFailure(HRESULT hr) {
    return WithReason("Failed to submit the changes (" + DescribeHResult(hr) +
                      ") in CMQuery::SendConfigDocument");
}

} // namespace cmquery
