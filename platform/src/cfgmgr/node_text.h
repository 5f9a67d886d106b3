// A node of the emulator's trees as text, for answers and the control surface.
#ifndef DEVPLATFORM_CFGMGR_NODE_TEXT_H
#define DEVPLATFORM_CFGMGR_NODE_TEXT_H

#include <devplatform/types.h>

#include <libxml/tree.h>

#include <string>

namespace devplatform {
namespace cfgmgr {

// The element and everything below it as compact text. E_OUTOFMEMORY.
HRESULT DumpNode(xmlNodePtr node, std::string* text);

} // namespace cfgmgr
} // namespace devplatform

#endif
