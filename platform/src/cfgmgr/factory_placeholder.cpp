// Placeholder until the configuration manager lands; it replaces this file.
#include "../internal/classes.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/errors.h>

const CLSID CLSID_ConfigManager = {
    0x67C73FBF, 0x999E, 0x44DD, {0xAF, 0x32, 0x48, 0x0E, 0x86, 0xCB, 0x7E, 0xA3}};

namespace devplatform {
namespace internal {

HRESULT CreateConfigManager(REFIID, void** ppv) {
    *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
}

} // namespace internal
} // namespace devplatform
