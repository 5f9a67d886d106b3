// A process-wide list of records under its own lock, for the stand-in's
// tables that any thread may read or change (zone tables, loaded modules,
// class faults).
#ifndef DEVPLATFORM_INTERNAL_REGISTRY_H
#define DEVPLATFORM_INTERNAL_REGISTRY_H

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace devplatform {
namespace internal {

template <class Record> class Registry {
public:
    using Records = std::vector<Record>;

    // Runs work on the records under the lock and returns what it returns;
    // no reference to a record may outlive the call.
    template <class Work> auto With(Work work) -> decltype(work(std::declval<Records&>())) {
        std::lock_guard<std::mutex> hold(lock_);
        return work(records_);
    }

    template <class Match> bool Contains(Match match) {
        return With([&](Records& records) {
            return std::find_if(records.begin(), records.end(), match) != records.end();
        });
    }

    template <class Match> void Erase(Match match) {
        With([&](Records& records) {
            records.erase(std::remove_if(records.begin(), records.end(), match), records.end());
        });
    }

    // Appends to the records With hands out; false when out of memory.
    static bool Append(Records& records, Record record) {
        try {
            records.push_back(std::move(record));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

private:
    std::mutex lock_;
    Records records_;
};

} // namespace internal
} // namespace devplatform

#endif
