// Per-thread COM initialisation, as CoCreateInstance needs to see it.
#ifndef DEVPLATFORM_COM_APARTMENT_H
#define DEVPLATFORM_COM_APARTMENT_H

namespace devplatform {
namespace internal {

bool ComInitializedOnThisThread();

} // namespace internal
} // namespace devplatform

#endif
