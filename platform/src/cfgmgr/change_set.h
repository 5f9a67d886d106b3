// What a submission changed: the difference between the settings before and
// after it, secrets never shown by value.
#ifndef DEVPLATFORM_CFGMGR_CHANGE_SET_H
#define DEVPLATFORM_CFGMGR_CHANGE_SET_H

#include "settings_tree.h"

#include <devplatform/control.h>

#include <vector>

namespace devplatform {
namespace cfgmgr {

// Entries and parms are paired by name (the nth of a name with the nth).
// Changes come in the order of `after`, removals after them. Throws
// std::bad_alloc.
std::vector<Change> DiffSettings(const SettingsList& before, const SettingsList& after);

// Reports each secret at the given paths as changed, after the other
// changes and whether or not its value differed, so that the change set
// tells nothing about the stored value; a secret under a characteristic
// that the changes add is reported as added. Throws std::bad_alloc.
void ReportSecretsSet(const std::vector<std::string>& paths, std::vector<Change>* changes);

} // namespace cfgmgr
} // namespace devplatform

#endif
