// Factories of the stand-in's COM classes, looked up by CoCreateInstance.
#ifndef DEVPLATFORM_INTERNAL_CLASSES_H
#define DEVPLATFORM_INTERNAL_CLASSES_H

#include <devplatform/com.h>

namespace devplatform {
namespace internal {

// Each creates a new object and queries it for riid (*ppv null on failure).
HRESULT CreateDomDocument(REFIID riid, void** ppv);
HRESULT CreateConfigManager(REFIID riid, void** ppv);

} // namespace internal
} // namespace devplatform

#endif
