// Where the settings live when nothing else is chosen, and where the sample
// device that seeds a new store is.
#ifndef DEVPLATFORM_CFGMGR_STORE_LOCATION_H
#define DEVPLATFORM_CFGMGR_STORE_LOCATION_H

#include <devplatform/types.h>

#include <string>

namespace devplatform {
namespace cfgmgr {

// CMUTILS_STORE, else $XDG_STATE_HOME/connmgrutils/store.xml, else
// ~/.local/state/connmgrutils/store.xml. CFGMGR_E_TRANSACTION_FAILED with the
// reason in *why when there is no home folder to put it in.
HRESULT DefaultStorePath(std::string* path, std::string* why);

// CMUTILS_SAMPLE_DEVICE, else the sample installed beside this library when
// it exists (found from the library's own location), else the one in the
// source tree the build came from.
std::string SampleDevicePath();

// Whether CMUTILS_DRY_RUN asks for dry runs.
bool DryRunFromEnvironment();

} // namespace cfgmgr
} // namespace devplatform

#endif
