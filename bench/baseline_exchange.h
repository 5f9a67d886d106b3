// A submission handled as the device's configuration manager handles one,
// done directly with libxml2: under the exchange's lock the document is
// checked against the vocabulary of settings, merged into the store with an
// undo record of every edit (replayed if an edit fails), and what it changed
// is reported, secrets masked. Queries and removals are not part of this
// work: the check refuses them.
#ifndef CMUTILS_BENCH_BASELINE_EXCHANGE_H
#define CMUTILS_BENCH_BASELINE_EXCHANGE_H

#include "baseline.h"

#include <mutex>
#include <string>
#include <vector>

namespace bench {

struct BaselineChange {
    enum class Kind { Added, Changed };
    Kind kind;
    std::string path;
    std::string before;
    std::string after;
};

class BaselineExchange {
public:
    // Applies the submitted document's root to the store's root; false,
    // with the store as it was, when the document is refused or an edit
    // fails.
    bool Submit(xmlNodePtr storeRoot, xmlNodePtr submittedRoot);
    // What the last accepted submission changed.
    const std::vector<BaselineChange>& changes() const { return changes_; }

private:
    std::mutex turn_;
    std::vector<BaselineChange> changes_;
};

} // namespace bench

#endif
