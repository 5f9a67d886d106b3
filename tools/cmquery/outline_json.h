// A provisioning document (as an outline) in the tool's JSON form.
#ifndef CMQUERY_OUTLINE_JSON_H
#define CMQUERY_OUTLINE_JSON_H

#include "xml_outline.h"

#include <string>

namespace cmquery {

// The characteristics under the outline's root, each {"type": TYPE,
// "parameters": {NAME: VALUE, ...}, "characteristics": [...]}, as a JSON
// array. Other elements and metadata attributes are left out; the depth is
// walked with a stack of its own.
std::string OutlineJson(const XmlOutline& outline);

} // namespace cmquery

#endif
