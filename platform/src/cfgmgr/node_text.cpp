#include "node_text.h"

#include "../internal/xml_memory.h"

#include <devplatform/errors.h>
#include <devplatform/xml_holders.h>

namespace devplatform {
namespace cfgmgr {

HRESULT DumpNode(xmlNodePtr node, std::string* text) {
    text->clear();
    // libxml2 carries on past some failed allocations; any of them fails the text.
    dom::AllocWatch watch;
    XmlPtr<xmlBuffer> buffer(xmlBufferCreate());
    if (!buffer || xmlNodeDump(buffer.get(), node->doc, node, 0, 0) < 0 || watch.Failed())
        return E_OUTOFMEMORY;
    text->assign(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                 static_cast<size_t>(xmlBufferLength(buffer.get())));
    return S_OK;
}

} // namespace cfgmgr
} // namespace devplatform
