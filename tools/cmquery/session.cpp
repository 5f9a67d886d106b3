#include "session.h"

#include "collections.h"
#include "escape.h"
#include "failure.h"
#include "hresult_names.h"
#include "lookup.h"
#include "output.h"
#include "secret_input.h"
#include "secrets.h"
#include "text.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <cstdlib>

namespace cmquery {

Session::Session(const Options& options, std::ostream& err)
    : options_(options), secretNames_(MarkedParmNames(options.secrets)), hinted_(options.store),
      err_(err) {
    // The platform reads the destination at every debug print.
    if (options_.trace)
        setenv("CMUTILS_DEBUG_OUTPUT", "stderr", 1);
    if (!options_.store.empty()) {
        HRESULT hr = devplatform::UseFileStore(options_.store);
        if (FAILED(hr))
            throw ToolError("cannot use the store " + Escaped(options_.store) + " (" +
                            DescribeHResult(hr) + ")");
    }
    if (options_.dryRun)
        devplatform::SetDryRun(true);
}

Session::~Session() {
    if (options_.dryRun)
        devplatform::SetDryRun(false);
}

Form Session::form() const {
    // RunCommand has already refused --json together with -t, so the order of these tests settles
    // no conflict.
    return options_.json ? Form::Json : options_.terse ? Form::Terse : Form::Aligned;
}

std::unique_ptr<CMQuery> Session::Open(const std::string& type) {
    const std::u16string wideType = ToWide(type);
    // Stays empty, and no lock is taken, when the run does not hold the store, when an earlier
    // Open already took the lock, or when there is no store path. The lock has to be there before
    // the query is made below, or another run could change the settings in between.
    const std::string store = holdOnOpen_ && !lock_ ? devplatform::StorePath() : std::string();
    if (!store.empty())
        lock_.reset(new TransactionLock(store, LockWait()));
    try {
        std::unique_ptr<CMQuery> query(new CMQuery(Wide(wideType)));
        NoteCreatedStore();
        return query;
    } catch (const CSimpleExcept& e) {
        // The store may have been created before the query failed, so the note is due on this path
        // too.
        NoteCreatedStore();
        if (e.m_hr == CFGMGR_E_ENTRY_NOT_FOUND)
            throw NotFoundError(LibraryFailure(e, "unknown collection " + Escaped(type) +
                                                      "; collections are " + CollectionWords() +
                                                      ", or a characteristic type the device "
                                                      "holds")
                                    .what());
        // Other library failures go on unchanged to RunCommand, which makes the message and the
        // status.
        throw;
    }
}

void Session::Submit(CMQuery& query, const char* failed) {
    HRESULT hr = query.SendConfigDocument();
    if (FAILED(hr))
        throw SubmissionFailure(hr, failed);
}

void Session::ReportChanges(std::ostream& out,
                            const std::vector<std::pair<std::string, std::string>>& more) {
    const bool dryRun = devplatform::DryRunInEffect();
    AfterCommit([&] {
        const std::vector<devplatform::Change> changes = devplatform::LastChangeSet();
        PrintChanges(out, changes, form(), dryRun, secretNames_, more);
        if (changes.empty())
            err_ << "cmquery: no changes\n";
        // Said here, while it is known that the change is in the store; the
        // run still fails for the output it could not write.
        if (!dryRun && !out.flush())
            throw ToolError("standard output cannot be written");
    });
    if (dryRun)
        err_ << "cmquery: dry run: nothing was committed\n";
}

void Session::WarnCommitted(const char* reason) {
    err_ << "cmquery: warning: the change is committed, but reporting it failed (" << reason
         << ")\n";
}

std::vector<std::string> Session::PairValues(const Invocation& inv, size_t first) {
    if ((inv.operands.size() - first) % 2 != 0)
        throw UsageError("every PARAM needs a VALUE; give them in pairs");
    std::vector<std::string> values;
    for (size_t i = first; i + 1 < inv.operands.size(); i += 2) {
        const std::string& param = inv.operands[i];
        const std::string& value = inv.operands[i + 1];
        RequireStorableName("PARAM", param);
        const bool secret = NamesSecret(param, secretNames_);
        if (value == kFromStdin && secret)
            values.push_back(ReadSecretLine("the value of " + Escaped(param) + " for " +
                                                Escaped(inv.operands[first - 1]),
                                            err_));
        else
            values.push_back(value);
        if (!StorableText(values.back()))
            throw UsageError("the VALUE of " + Escaped(param) + " (\"" +
                             Escaped(secret ? kMaskedSecret : values.back()) +
                             "\") holds a control character the device cannot store; leave it "
                             "out");
    }
    return values;
}

void Session::NoteCreatedStore() {
    if (devplatform::StoreWasCreated())
        err_ << "cmquery: created the settings store " << Escaped(devplatform::StorePath())
             << " from the sample device\n";
}

} // namespace cmquery
