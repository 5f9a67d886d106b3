// What a submission changed: the difference between the settings before and
// after it, secrets never shown by value.
#ifndef DEVPLATFORM_CFGMGR_CHANGE_SET_H
#define DEVPLATFORM_CFGMGR_CHANGE_SET_H

#include "settings_tree.h"

#include <devplatform/control.h>

#include <string>
#include <vector>

namespace devplatform {
namespace cfgmgr {

// Entries and parms are paired by name (the nth of a name with the nth).
// Changes come in the order of `after`, removals after them. Each secret
// parm at one of the paths the submission set is reported after them, once
// and as changed, whether or not its value differed, so that the change set
// tells nothing about the stored value; one inside a characteristic the
// changes add is reported as added. Throws std::bad_alloc.
std::vector<Change> DiffSettings(const SettingsList& before, const SettingsList& after,
                                 const std::vector<std::string>& secretsSet);

} // namespace cfgmgr
} // namespace devplatform

#endif
