// The store's file format: a "wap-provisioningdoc" holding every top-level
// characteristic, written in one canonical layout so that equal settings
// give equal bytes.
#ifndef DEVPLATFORM_CFGMGR_STORE_TEXT_H
#define DEVPLATFORM_CFGMGR_STORE_TEXT_H

#include "settings_tree.h"

#include <devplatform/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace devplatform {
namespace cfgmgr {

// CFGMGR_E_BAD_XML with the reason in *why when the text is not well-formed,
// has another root or holds anything but characteristics and parms;
// E_OUTOFMEMORY when the parser runs out of memory. Reads the text without
// building a tree, the store's own layout without libxml2
// (store_reading.h). Throws std::bad_alloc.
HRESULT ParseStoreText(const std::string& text, SettingsList* settings, std::string* why);

// Takes the pieces of a text in order; a failure stops the writing.
typedef std::function<HRESULT(std::string_view piece)> TextWriter;

// Hands the text to write in pieces of 256 KiB, so that a large store
// is never held whole; returns the first failure of write. Throws
// std::bad_alloc.
HRESULT FormatStoreText(const SettingsList& settings, const TextWriter& write);
// The whole text. Throws std::bad_alloc.
std::string FormatStoreText(const SettingsList& settings);

// Appends text as an attribute value (or text) of the store's layout: markup
// and white space other than blanks as references, and the private-use
// characters as character references. Throws std::bad_alloc.
void AppendEscaped(std::string* out, std::string_view text);

} // namespace cfgmgr
} // namespace devplatform

#endif
