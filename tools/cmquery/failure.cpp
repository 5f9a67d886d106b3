/*
 * Builds the ToolError for a failed library call, with its text and exit status. LibraryFailure
 * starts from an exception and SubmissionFailure from a result code; both hand a lead, message,
 * code and function name to Described, which words them. Described also asks the configuration
 * manager for its last error and refused elements, so call these before another library call can
 * replace that state.
 */
#include "failure.h"

#include "escape.h"
#include "hresult_names.h"
#include "text.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

namespace cmquery {

// The length 5 is repeated in the header's declaration, so a new status changes both; the manual
// page prints the rows in this order.
const ExitStatusRow kExitStatuses[5] = {
    {kExitSuccess, "success"},
    {kExitFailure, "failure: the command could not do its work, or its output could not be "
                   "written"},
    {kExitUsage, "usage: the command line was wrong"},
    {kExitStoreBusy, "the settings store could not be had in time (another program holds it)"},
    {kExitNotFound, "the named collection, entry or parameter does not exist"},
};

namespace {

const char kBusyLead[] = "the settings store is busy (another program is changing it); try again";

ToolError Described(const std::string& lead, const std::string& message, HRESULT hr,
                    const std::string& function) {
    const std::string reason = Escaped(devplatform::LastCfgError());
    std::string first = lead;
    if (first.empty())
        first = hr == CFGMGR_E_OBJECT_BUSY ? kBusyLead : reason;
    // With neither a lead nor a reason the message moves to the front and leaves the parentheses,
    // so it is not printed twice: "Failed to submit the changes (E_FAIL, 0x80004005, in
    // CMQuery::SendConfigDocument)".
    const bool messageLeads = first.empty();
    if (messageLeads)
        first = message;
    std::string details = messageLeads ? std::string() : message + ": ";
    details += DescribeHResult(hr) + ", in " + function;
    std::string text = first + " (" + details + ")";
    // A refused submission names each element it marked, unless the tool
    // has said what was wrong in its own words.
    if (lead.empty())
        for (const devplatform::RefusedElement& element : devplatform::LastRefusedElements())
            text += "\n  " + Escaped(element.path) + ": " + Escaped(element.desc);
    const ExitStatus status = hr == CFGMGR_E_OBJECT_BUSY       ? kExitStoreBusy
                              : hr == CFGMGR_E_ENTRY_NOT_FOUND ? kExitNotFound
                                                               : kExitFailure;
    return ToolError(text, status);
}

} // namespace

ToolError LibraryFailure(const CSimpleExcept& failure, const std::string& lead) {
    // A std::string cannot be built from a null pointer, so a missing function name becomes the
    // class name.
    const std::string function =
        failure.m_pszFunction != nullptr ? failure.m_pszFunction : "CMQuery";
    return Described(lead, Escaped(WideToUtf8(failure.m_pszMessage)), failure.m_hr, function);
}

ToolError SubmissionFailure(HRESULT hr, const char* message) {
    return Described(std::string(), message, hr, "CMQuery::SendConfigDocument");
}

} // namespace cmquery
