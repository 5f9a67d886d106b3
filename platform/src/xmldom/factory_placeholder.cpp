// Placeholder until the DOM lands; the DOM replaces this file.
#include "../internal/classes.h"

#include <devplatform/errors.h>
#include <devplatform/xmldom.h>

const CLSID CLSID_DOMDocument = {
    0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

namespace devplatform {
namespace internal {

HRESULT CreateDomDocument(REFIID, void** ppv) {
    *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
}

} // namespace internal
} // namespace devplatform
