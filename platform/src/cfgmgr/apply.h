// Runs a checked submission on the settings, element by element
// in document order: changes merged, queries answered from what the changes
// before them left.
#ifndef DEVPLATFORM_CFGMGR_APPLY_H
#define DEVPLATFORM_CFGMGR_APPLY_H

#include "answer.h"
#include "change_journal.h"
#include "settings_tree.h"
#include "slot_index.h"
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

// Walks the submission without recursion, changing the settings in place
// and journalling each change before it is made (the caller undoes them
// when the exchange does not commit); indexes, kept with the settings, may
// be null. E_OUTOFMEMORY; the first failure's code when a query names an
// unknown type. Throws std::bad_alloc.
HRESULT ApplySubmission(const CheckedSubmission& submission, SettingsList* settings,
                        SlotIndexes* indexes, ChangeJournal* journal, AnswerDocument* answers,
                        Applied* out);

} // namespace cfgmgr
} // namespace devplatform

#endif
