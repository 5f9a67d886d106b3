// What the module frame keeps per module, forgotten when the module unloads.
#ifndef DEVPLATFORM_INTERNAL_MODULE_RECORDS_H
#define DEVPLATFORM_INTERNAL_MODULE_RECORDS_H

#include <devplatform/types.h>

namespace devplatform {
namespace internal {

void ForgetModuleZoneTables(HMODULE module);
void ForgetThreadCalls(HMODULE module);

} // namespace internal
} // namespace devplatform

#endif
