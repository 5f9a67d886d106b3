// What every command shares: the store, the trace and dry-run settings, the
// opening of a query object and the report of what a submission changed.
#ifndef CMQUERY_SESSION_H
#define CMQUERY_SESSION_H

#include "arguments.h"
#include "escape.h"
#include "transaction_lock.h"
#include "output.h"

#include <devplatform/control.h>
#include <jxconnmgrutils.h>

#include <exception>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace cmquery {

class Session {
public:
    // Applies --store, --trace and --dry-run before the library is first
    // used. Throws ToolError when the store cannot be used, UsageError for
    // a --secret PARAM that does not parse.
    Session(const Options& options, std::ostream& err);
    // A dry run ends with the session.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Options& options() const { return options_; }
    Form form() const;

    // The settings under one characteristic type; notes on stderr when
    // this first exchange made the store from the sample device. Takes the
    // store first when the run changes it (HoldStoreFromOpen).
    std::unique_ptr<CMQuery> Open(const std::string& type);

    // From the first Open on, the store is held for this run's changes until
    // the session ends (a memory store needs no lock), so that no other run
    // changes it between this run's first query and its submission. What the
    // command reads first (its operands, a document, a secret typed on the
    // terminal) keeps nobody waiting. Open then throws ToolError,
    // kExitStoreBusy when another run kept the store too long.
    void HoldStoreFromOpen() { holdOnOpen_ = true; }

    // Hands the working document back; a failed submission throws ToolError
    // saying `failed` and why (kExitStoreBusy when the store was busy).
    void Submit(CMQuery& query, const char* failed = "Failed to submit the changes");

    // The VALUEs of the PARAM VALUE pairs from operand `first` on (the
    // entry is the operand before it; UsageError when a VALUE is missing);
    // a secret given as "-" is read from
    // stdin, without echo on a terminal. Before the store is opened, so
    // that nobody waits on the typing. A value the device cannot store (a
    // control character) is a UsageError.
    std::vector<std::string> PairValues(const Invocation& inv, size_t first);

    // One line on stderr for the person at the terminal.
    void Note(const std::string& text) { err_ << "cmquery: " << text << '\n'; }

    // The changes of the last submission in the session's form, secrets
    // masked; on stderr, a note when there were none and when the
    // submission was a dry run (--dry-run or CMUTILS_DRY_RUN).
    // `more`: JSON members of the command's own, for --json.
    void ReportChanges(std::ostream& out,
                       const std::vector<std::pair<std::string, std::string>>& more = {});

    // Runs what reports a submission that has been committed. The change
    // stays committed whatever happens here, so a failure is a warning on
    // stderr and never a failed run; only a dry run, whose report is all it
    // does, still fails.
    template <class Report> void AfterCommit(Report report);

private:
    void NoteCreatedStore();
    void WarnCommitted(const char* reason);

    Options options_;
    std::vector<std::string> secretNames_; // of --secret, as parm names
    HintedStore hinted_;
    std::ostream& err_;
    bool holdOnOpen_ = false;
    std::unique_ptr<TransactionLock> lock_;
};

template <class Report> void Session::AfterCommit(Report report) {
    try {
        report();
    } catch (const std::exception& e) {
        if (devplatform::DryRunInEffect())
            throw;
        WarnCommitted(dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what());
    }
}

} // namespace cmquery

#endif
