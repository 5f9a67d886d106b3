// Reads provisioning elements of a libxml2 tree into settings, refusing
// anything outside the vocabulary.
#ifndef DEVPLATFORM_CFGMGR_XML_READING_H
#define DEVPLATFORM_CFGMGR_XML_READING_H

#include "settings_tree.h"

#include <devplatform/types.h>

#include <libxml/tree.h>

#include <string>

namespace devplatform {
namespace cfgmgr {

// The store holds characteristics and parms; a submission may also carry
// "nocharacteristic" marks.
enum class Vocabulary { Store, Submission };

// The attribute's text in *value; *present false when it is absent.
// E_OUTOFMEMORY when its text cannot be assembled.
HRESULT ReadAttribute(xmlNodePtr element, const char* name, std::string* value, bool* present);

// Blank text, comments and processing instructions carry no settings.
bool IsIgnorable(xmlNodePtr node);

// Whether node is an element of that name.
bool IsElement(xmlNodePtr node, const char* name);

// Reads one "characteristic" (or, in a submission, "nocharacteristic")
// element with everything below it. CFGMGR_E_BAD_XML with the reason in
// *why for anything that is not vocabulary.
HRESULT ReadCharacteristic(xmlNodePtr element, Vocabulary vocabulary, Setting* out,
                           std::string* why);

} // namespace cfgmgr
} // namespace devplatform

#endif
