// Filled by the DOM: its part of ResetAll.
#include "../internal/reset.h"

namespace devplatform {
namespace internal {

void ResetDom() {}

} // namespace internal
} // namespace devplatform
