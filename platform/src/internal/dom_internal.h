// What the rest of the stand-in (the configuration manager) may do with the
// DOM's libxml2 tree behind an interface pointer.
#ifndef DEVPLATFORM_INTERNAL_DOM_INTERNAL_H
#define DEVPLATFORM_INTERNAL_DOM_INTERNAL_H

#include <devplatform/xmldom.h>

#include <libxml/tree.h>

#include <string_view>

namespace devplatform {
namespace dom {

// The libxml2 node behind a node, element or document pointer of this DOM
// (the xmlDoc, cast, for a document); null for an object of another kind.
xmlNodePtr NodeOf(IUnknown* node);

// Replaces oldNode, a node of the document that `owner` (any node of it)
// belongs to, by `built`: a tree of that document without parent, made with
// NewElement and AppendNewAttribute and never handed out, so it holds no
// objects, entity references, namespaces or IDs and is linked as it is, with
// no walk (E_INVALIDARG, nothing linked, for a node of another document, one
// with a parent or an object, or oldNode's own tree). No allocation unless
// oldNode's tree refers to namespaces declared above it (E_OUTOFMEMORY,
// nothing linked, when that fails). Live wrappers of oldNode and its
// descendants stay valid as detached nodes, each declaring the namespaces
// it uses.
HRESULT PlaceInPlaceOf(IUnknown* owner, xmlNodePtr oldNode, xmlNodePtr built);

// A new element of doc, without parent. A name from doc's dictionary is
// taken as it is, with no lookup; any other is interned or copied. Null
// when memory runs out.
xmlNodePtr NewElement(xmlDocPtr doc, const xmlChar* name);

// Where a new text node keeps a value too long for the node itself: a
// copy of its own, or the document's dictionary, for a value that many
// nodes repeat (the names of parms, which every entry holds again).
enum class LongValue { Copied, Interned };

// A new attribute of that plain name (taken as NewElement takes one),
// holding value literally, appended to element without a search for one
// of the same name (the caller knows there is none). A short value is kept
// in its text node. Null, element unchanged, when memory runs out.
xmlAttrPtr AppendNewAttribute(xmlNodePtr element, const xmlChar* name, std::string_view value,
                              LongValue kept = LongValue::Copied);

// The owner of *slot (a document or a parser) looks its names up in dict
// from now on: it takes a reference to dict and gives up the one to the
// dictionary it had, if any.
void UseDictionary(xmlDictPtr* slot, xmlDictPtr dict);

} // namespace dom
} // namespace devplatform

#endif
