// What every command shares: the store, the trace and dry-run settings, the
// opening of a query object and the report of what a submission changed.
#ifndef CMQUERY_SESSION_H
#define CMQUERY_SESSION_H

#include "arguments.h"
#include "transaction_lock.h"

#include <jxconnmgrutils.h>

#include <memory>
#include <ostream>
#include <string>

namespace cmquery {

class Session {
public:
    // Applies --store, --trace and --dry-run before the library is first
    // used. Throws ToolError when the store cannot be used.
    Session(const Options& options, std::ostream& err);
    // A dry run ends with the session.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Options& options() const { return options_; }

    // The settings under one characteristic type; notes on stderr when
    // this first exchange made the store from the sample device.
    std::unique_ptr<CMQuery> Open(const std::string& type);

    // Holds the store for this run's changes until the session ends (a
    // memory store needs no lock). Throws BusyError when another run kept it.
    void HoldStore();

    // Hands the working document back; a failed submission throws ToolError
    // saying `failed` and why.
    void Submit(CMQuery& query, const char* failed = "Failed to submit the changes");

    // One line on stderr for the person at the terminal.
    void Note(const std::string& text) { err_ << "cmquery: " << text << '\n'; }

    // The changes of the last submission, one a line, secrets masked.
    void ReportChanges(std::ostream& out);

private:
    void NoteCreatedStore();

    Options options_;
    std::ostream& err_;
    std::unique_ptr<TransactionLock> lock_;
};

} // namespace cmquery

#endif
