#include "session.h"

#include "failure.h"
#include "hresult_names.h"
#include "output.h"
#include "text.h"

#include <devplatform/control.h>

#include <cstdlib>

namespace cmquery {

Session::Session(const Options& options, std::ostream& err) : options_(options), err_(err) {
    // The platform reads the destination at every debug print.
    if (options_.trace)
        setenv("CMUTILS_DEBUG_OUTPUT", "stderr", 1);
    if (!options_.store.empty()) {
        HRESULT hr = devplatform::UseFileStore(options_.store);
        if (FAILED(hr))
            throw ToolError("cannot use the store " + options_.store + " (" + DescribeHResult(hr) +
                            ")");
    }
    if (options_.dryRun)
        devplatform::SetDryRun(true);
}

Session::~Session() {
    if (options_.dryRun)
        devplatform::SetDryRun(false);
}

std::unique_ptr<CMQuery> Session::Open(const std::string& type) {
    const std::u16string wideType = ToWide(type);
    try {
        std::unique_ptr<CMQuery> query(new CMQuery(Wide(wideType)));
        NoteCreatedStore();
        return query;
    } catch (const CSimpleExcept&) {
        NoteCreatedStore();
        throw;
    }
}

void Session::HoldStore() {
    const std::string store = devplatform::StorePath();
    if (!store.empty())
        lock_.reset(new TransactionLock(store, LockWait()));
}

void Session::Submit(CMQuery& query, const char* failed) {
    HRESULT hr = query.SendConfigDocument();
    if (FAILED(hr))
        throw ToolError(DescribeSubmissionFailure(hr, failed));
}

void Session::ReportChanges(std::ostream& out) {
    const std::vector<devplatform::Change> changes = devplatform::LastChangeSet();
    PrintChanges(out, changes);
    if (changes.empty())
        err_ << "cmquery: no changes\n";
    if (options_.dryRun)
        err_ << "cmquery: dry run: nothing was committed\n";
}

void Session::NoteCreatedStore() {
    if (devplatform::StoreWasCreated())
        err_ << "cmquery: created the settings store " << devplatform::StorePath()
             << " from the sample device\n";
}

} // namespace cmquery
