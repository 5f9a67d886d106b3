#include "node_text.h"

#include "../internal/xml_memory.h"

#include <devplatform/errors.h>

#include <libxml/xmlsave.h>

#include <new>

namespace devplatform {
namespace cfgmgr {

namespace {

// Bytes from libxml2's writer; a failure to take them fails the write.
int AppendBytes(void* context, const char* bytes, int length) {
    try {
        static_cast<std::string*>(context)->append(bytes, static_cast<size_t>(length));
        return length;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

} // namespace

HRESULT DumpNode(xmlNodePtr node, std::string* text) {
    text->clear();
    // libxml2 carries on past some failed allocations; any of them fails the text.
    dom::AllocWatch watch;
    // Written into the text itself: xmlNodeDump frees its buffer's content
    // when an allocation fails inside it and leaves the buffer pointing there.
    xmlSaveCtxtPtr save = xmlSaveToIO(AppendBytes, nullptr, text, nullptr, 0);
    if (!save)
        return E_OUTOFMEMORY;
    const bool saved = xmlSaveTree(save, node) >= 0;
    const bool flushed = xmlSaveClose(save) >= 0;
    if (!saved || !flushed || watch.Failed()) {
        text->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace cfgmgr
} // namespace devplatform
