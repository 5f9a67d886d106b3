// Owners of libxml2 objects made by the emulator, and a node's text.
#ifndef DEVPLATFORM_CFGMGR_XML_OWNERS_H
#define DEVPLATFORM_CFGMGR_XML_OWNERS_H

#include <devplatform/types.h>

#include <libxml/tree.h>

#include <memory>
#include <string>

namespace devplatform {
namespace cfgmgr {

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
typedef std::unique_ptr<xmlDoc, DocFree> DocHolder;

struct NodeFree {
    void operator()(xmlNodePtr node) const { xmlFreeNode(node); }
};
typedef std::unique_ptr<xmlNode, NodeFree> NodeHolder;

// The element and everything below it as compact text. E_OUTOFMEMORY.
HRESULT DumpNode(xmlNodePtr node, std::string* text);

} // namespace cfgmgr
} // namespace devplatform

#endif
