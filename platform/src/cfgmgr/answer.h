// The answer to a "characteristic-query": the collection's characteristic
// as provisioning XML, secrets masked.
#ifndef DEVPLATFORM_CFGMGR_ANSWER_H
#define DEVPLATFORM_CFGMGR_ANSWER_H

#include "settings_tree.h"

#include <devplatform/types.h>

#include <libxml/tree.h>

#include <string>

namespace devplatform {
namespace cfgmgr {

// The stored characteristic of that type; the connection manager's
// collections exist even when the store holds none of their entries.
// Null for a type the device does not know.
const Setting* FindQueried(const SettingsList& settings, const std::string& type);

// A new, unlinked node of doc: everything below the collection when
// recursive, else its parms and its entries without their contents.
// Null when out of memory.
xmlNodePtr BuildAnswer(xmlDocPtr doc, const Setting& collection, bool recursive);

} // namespace cfgmgr
} // namespace devplatform

#endif
