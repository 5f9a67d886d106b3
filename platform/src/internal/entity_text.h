// Text that entity references spell: read by the DOM and by the emulator
// from the same parsed trees, in one bounded walk.
#ifndef DEVPLATFORM_INTERNAL_ENTITY_TEXT_H
#define DEVPLATFORM_INTERNAL_ENTITY_TEXT_H

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace devplatform {
namespace dom {

// Work a reading may always do, and how many times the text its document
// spells for it it may do beyond that (libxml2 refuses to parse more than
// about ten times its input in entity text).
constexpr size_t kExpansionFloor = 1 << 20;
constexpr size_t kExpansionRatio = 10;

// Appends the text of `first` and the siblings after it to *out, each entity
// reference expanded where it stands, without recursion and no deeper than
// libxml2 nests them. Each node visited and each byte appended is work; the
// work may not pass kExpansionFloor plus kExpansionRatio times the bytes the
// document spells (these nodes' own text and each entity's declared text,
// once). False when it would, and when more than maxBytes were appended
// (*out then holds the text that passed). Throws std::bad_alloc.
bool AppendExpandedText(xmlNodePtr first, size_t maxBytes, std::string* out);

// Whether the text of the whole document, element content and attribute
// values alike, each entity reference expanded, is at most `limit` bytes:
// libxml2's own readings (XPath's string values) expand references without
// a bound. Each entity's length is found once; no recursion. Throws
// std::bad_alloc.
bool ExpandsWithin(xmlDocPtr doc, uint64_t limit);

} // namespace dom
} // namespace devplatform

#endif
