// The two readers of the store's text behind ParseStoreText: one for the
// layout the emulator writes, one for any text.
#ifndef DEVPLATFORM_CFGMGR_STORE_READING_H
#define DEVPLATFORM_CFGMGR_STORE_READING_H

#include "settings_tree.h"

#include <devplatform/types.h>

#include <string>
#include <string_view>

namespace devplatform {
namespace cfgmgr {

// Reads the text without libxml2 when it stands exactly in the layout the
// store writes, and gives true with the settings. Anything else, whatever
// would be refused or meet a limit among it, gives false and leaves the
// text to ReadAnyStoreText, which words every refusal. Throws
// std::bad_alloc.
bool ReadOwnStoreLayout(std::string_view text, SettingsList* settings);

// Reads any text through libxml2's SAX2 callbacks, checked against the
// vocabulary: CFGMGR_E_BAD_XML with the reason in *why, E_OUTOFMEMORY when
// libxml2 ran out of memory. Settles neither the text's size, nor NUL
// bytes, nor names given twice. Throws std::bad_alloc.
HRESULT ReadAnyStoreText(const std::string& text, SettingsList* settings, std::string* why);

} // namespace cfgmgr
} // namespace devplatform

#endif
