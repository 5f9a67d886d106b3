// Runs a checked submission on a copy of the settings, element by element
// in document order: changes merged, queries answered from what the changes
// before them left.
#ifndef DEVPLATFORM_CFGMGR_APPLY_H
#define DEVPLATFORM_CFGMGR_APPLY_H

#include "answer.h"
#include "settings_tree.h"
#include "submission.h"

#include <devplatform/types.h>

#include <string>
#include <vector>

namespace devplatform {
namespace cfgmgr {

struct Applied {
    bool changed = false;
    // The change-set paths of the secrets the submission set, in order.
    std::vector<std::string> secretsSet;
    // Queries of a type the device does not know, in document order.
    std::vector<Failure> failures;
};

// Walks the submission without recursion. E_OUTOFMEMORY; the first
// failure's code when a query names an unknown type. Throws std::bad_alloc;
// settings are then partly changed, so callers work on a copy.
HRESULT ApplySubmission(const CheckedSubmission& submission, SettingsList* settings,
                        AnswerDocument* answers, Applied* out);

// The same walk on the store's own settings, writing nothing: queries are
// answered and failures found as long as nothing changes. At the first
// change it stops with out->changed set, its answers and failures partial:
// the submission is then applied to a copy.
HRESULT ProbeSubmission(const CheckedSubmission& submission, const SettingsList& settings,
                        AnswerDocument* answers, Applied* out);

} // namespace cfgmgr
} // namespace devplatform

#endif
