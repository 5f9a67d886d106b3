// What every command shares: the store, the trace and dry-run settings, the
// opening of a query object and the report of what a submission changed.
#ifndef CMQUERY_SESSION_H
#define CMQUERY_SESSION_H

#include "arguments.h"

#include <jxconnmgrutils.h>

#include <exception>
#include <memory>
#include <new>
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

    // Hands the working document back; a failed submission throws ToolError.
    void Submit(CMQuery& query);

    // One line on stderr for the person at the terminal.
    void Note(const std::string& text) { err_ << "cmquery: " << text << '\n'; }

    // The changes of the last submission, one a line, secrets masked.
    void ReportChanges(std::ostream& out);

    // Runs what reports a submission that has been committed. The change
    // stays committed whatever happens here, so a failure is a warning on
    // stderr and never a failed run; only a dry run, whose report is all it
    // does, still fails.
    template <class Report> void AfterCommit(Report report);

private:
    void NoteCreatedStore();
    void WarnCommitted(const char* reason);

    Options options_;
    std::ostream& err_;
};

template <class Report> void Session::AfterCommit(Report report) {
    try {
        report();
    } catch (const std::exception& e) {
        if (options_.dryRun)
            throw;
        WarnCommitted(dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what());
    }
}

} // namespace cmquery

#endif
