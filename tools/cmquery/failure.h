// The two ways a command fails, and the one-line text of a library failure.
#ifndef CMQUERY_FAILURE_H
#define CMQUERY_FAILURE_H

#include <jxconnmgrutils.h>

#include <stdexcept>
#include <string>

namespace cmquery {

// The command was called the wrong way: its usage follows (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command could not do its work: an entry or parameter that does not
// exist, or a failure of the library (exit status 1).
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "Failed to find parent node (E_INVALIDARG, 0x80070057) in
// CMQuery::ChangeParamValue", with the configuration manager's reason
// appended when its last exchange failed, and when it refused the
// submission one more line for each failing element: "  PATH: DESC".
std::string DescribeLibraryFailure(const CSimpleExcept& failure);

// The same for SendConfigDocument, which reports failure by its result.
std::string DescribeSubmissionFailure(HRESULT hr);

} // namespace cmquery

#endif
