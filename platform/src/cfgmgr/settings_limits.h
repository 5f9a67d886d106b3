// How deep and how long settings may be. The submission check refuses what
// the store could not hold and the store reader refuses the same, so that
// whatever is committed can be read back. Both stay within what libxml2
// reads without XML_PARSE_HUGE (256 levels, attribute values of 10,000,000
// bytes, names of 50,000), and they bound every walk of the settings.
#ifndef DEVPLATFORM_CFGMGR_SETTINGS_LIMITS_H
#define DEVPLATFORM_CFGMGR_SETTINGS_LIMITS_H

#include <cstddef>

namespace devplatform {
namespace cfgmgr {

// Elements below the root: a top-level characteristic stands at 1.
constexpr size_t kMaxNesting = 64;
// Bytes of one value or name (an attribute's text): room for the 65,535
// 16-bit units of the library's longest text in UTF-8.
constexpr size_t kMaxTextBytes = 3 * 65535;
// Bytes of an attribute's own name, such as a metadata attribute's.
constexpr size_t kMaxAttributeNameBytes = 50000;

} // namespace cfgmgr
} // namespace devplatform

#endif
