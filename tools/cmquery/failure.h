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

// The store stayed held by another cmquery run past the wait (exit status 3).
struct BusyError : ToolError {
    using ToolError::ToolError;
};

// "Failed to find parent node (E_INVALIDARG, 0x80070057) in
// CMQuery::ChangeParamValue", with the configuration manager's reason
// appended when its last exchange failed.
std::string DescribeLibraryFailure(const CSimpleExcept& failure);

// The same for SendConfigDocument, which reports failure by its result;
// `failed` says what failed ("Failed to submit the changes").
std::string DescribeSubmissionFailure(HRESULT hr, const char* failed);

} // namespace cmquery

#endif
