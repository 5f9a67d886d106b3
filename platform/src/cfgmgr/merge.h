// Applies a submitted top-level characteristic to the settings: entries
// merged by name, parms set by name, marks removing entries.
#ifndef DEVPLATFORM_CFGMGR_MERGE_H
#define DEVPLATFORM_CFGMGR_MERGE_H

#include "settings_tree.h"

namespace devplatform {
namespace cfgmgr {

// Returns whether the settings changed. Throws std::bad_alloc; settings are
// then partly changed, so callers work on a copy.
bool ApplyChange(SettingsList* settings, const Setting& topLevel);

} // namespace cfgmgr
} // namespace devplatform

#endif
