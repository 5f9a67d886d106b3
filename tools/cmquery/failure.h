// The ways a command fails, the exit status of each, and the one-line text
// of a library failure.
#ifndef CMQUERY_FAILURE_H
#define CMQUERY_FAILURE_H

#include <jxconnmgrutils.h>

#include <stdexcept>
#include <string>

namespace cmquery {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitFailure = 1,
    kExitUsage = 2,
    kExitStoreBusy = 3,
    kExitNotFound = 10,
};

struct ExitStatusRow {
    ExitStatus status;
    const char* meaning;
};

// Every exit status with what it means, for the usage text and the manual.
extern const ExitStatusRow kExitStatuses[5];

// The command was called the wrong way: its usage follows.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command could not do its work; the text leads with what to do about it.
struct ToolError : std::runtime_error {
    explicit ToolError(const std::string& what, ExitStatus exitStatus = kExitFailure)
        : std::runtime_error(what), status(exitStatus) {}
    ExitStatus status;
};

// The named collection, entry or parameter does not exist.
struct NotFoundError : ToolError {
    explicit NotFoundError(const std::string& what) : ToolError(what, kExitNotFound) {}
};

// A library failure as the tool reports it: `lead` (else the configuration
// manager's reason, else the library's message) first, then in parentheses
// the library's message, code and function, e.g. "Failed to find parent
// node (E_INVALIDARG, 0x80070057, in CMQuery::ChangeParamValue)"; without a
// lead, a line "  PATH: DESC" for each element of a refused submission. A
// busy store exits with kExitStoreBusy, a type the device lacks with
// kExitNotFound.
ToolError LibraryFailure(const CSimpleExcept& failure, const std::string& lead = std::string());

// The same for SendConfigDocument, which reports failure by its result;
// `message` says what failed.
ToolError SubmissionFailure(HRESULT hr, const char* message = "Failed to submit the changes");

} // namespace cmquery

#endif
