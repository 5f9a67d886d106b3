/*
 * Relinks libxml2 nodes by hand, decides which placements are allowed, frees detached subtrees,
 * and reads or writes attribute values. Ownership runs through _private: a detached subtree is
 * freed when a walk finds no node in it with that pointer set, and is otherwise left standing.
 * Attribute writes build the new text node first and link it last, so running out of memory for it
 * leaves the old value in place. AllocWatch catches allocation failures that libxml2 does not
 * report.
 */
#include "tree_edit.h"

#include "dom_text.h"
#include "tree_walk.h"
#include "../internal/dom_internal.h"
#include "../internal/entity_text.h"
#include "../internal/xml_memory.h"

#include <devplatform/errors.h>

#include <libxml/valid.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace devplatform {
namespace dom {

// Looks at root, its descendants, their attributes and the text under those. The walk ends at the
// first hit, so a tree without wrappers costs a full visit.
bool TreeHasWrapper(xmlNodePtr root) {
    return AnyInTree(root, IsWrapped);
}

// Clears the marks, not the wrappers they point to. Afterwards the subtree counts as unwrapped,
// and DropDetached would free it.
void ForgetWrappers(xmlNodePtr root) {
    ForEachInTree(root, [](xmlNodePtr node) { node->_private = nullptr; });
}

xmlNodePtr TreeRoot(xmlNodePtr node) {
    while (node->parent != nullptr)
        node = node->parent;
    return node;
}

// root must already be unlinked: xmlFreeNode does not mend the links of a former parent or
// sibling. One wrapped node keeps the whole subtree, since freeing the rest would leave that node
// with dangling links.
void DropDetached(xmlNodePtr root) {
    if (!IsWrapped(root) && !TreeHasWrapper(root))
        xmlFreeNode(root);
}

void LinkLastChild(xmlNodePtr parent, xmlNodePtr child) {
    child->parent = parent;
    // Read parent->last before it is overwritten below. In an empty parent it is null, and child
    // becomes both first and last.
    child->prev = parent->last;
    child->next = nullptr;
    if (parent->last != nullptr)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

// old must have a parent: at either end of the sibling list it is the parent's children or last
// that changes. Replacing an only child changes both.
void LinkInPlaceOf(xmlNodePtr old, xmlNodePtr replacement) {
    xmlNodePtr parent = old->parent;
    replacement->parent = parent;
    replacement->prev = old->prev;
    replacement->next = old->next;
    if (old->prev != nullptr)
        old->prev->next = replacement;
    else
        parent->children = replacement;
    if (old->next != nullptr)
        old->next->prev = replacement;
    else
        parent->last = replacement;
    // Cleared last, because the steps above still read old's links.
    old->parent = old->prev = old->next = nullptr;
}

HRESULT CheckPlacement(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr replaced) {
    switch (parent->type) {
    case XML_ELEMENT_NODE:
        switch (child->type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_ENTITY_REF_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
            return S_OK;
        default:
            return XMLDOM_E_HIERARCHY;
        }
    case XML_DOCUMENT_NODE: {
        if (child->type == XML_PI_NODE || child->type == XML_COMMENT_NODE)
            return S_OK;
        if (child->type != XML_ELEMENT_NODE)
            return XMLDOM_E_HIERARCHY;
        // A document has one document element.
        xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
        // A second element is refused unless the count stays at one: child is already the document
        // element, or it takes that element's place. With root A, appending B fails, but replacing
        // A with B passes through root == replaced.
        return root == nullptr || root == child || root == replaced ? S_OK : XMLDOM_E_HIERARCHY;
    }
    default:
        return XMLDOM_E_HIERARCHY;
    }
}

std::string QualifiedName(xmlNodePtr node) {
    const char* local = reinterpret_cast<const char*>(node->name);
    std::string name;
    // ns is read for elements and attributes only. Other structures, such as xmlDoc, share just
    // the leading fields with xmlNode and hold something else at that offset.
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) &&
        node->ns != nullptr && node->ns->prefix != nullptr) {
        name = reinterpret_cast<const char*>(node->ns->prefix);
        name += ':';
    }
    name += local != nullptr ? local : "";
    return name;
}

namespace {

// Compares piecewise without building a string. For prefix x and local id, wanted "x:id" matches
// the prefix, has ':' at 1 and compares "id" from 2; "xy:id" fails because position 1 holds 'y'.
bool HasQualifiedName(xmlAttrPtr attr, const std::string& wanted) {
    const char* local = reinterpret_cast<const char*>(attr->name);
    size_t at = 0;
    if (attr->ns != nullptr && attr->ns->prefix != nullptr) {
        const char* prefix = reinterpret_cast<const char*>(attr->ns->prefix);
        size_t prefixLength = std::strlen(prefix);
        if (wanted.compare(0, prefixLength, prefix) != 0 || wanted.size() <= prefixLength ||
            wanted[prefixLength] != ':')
            return false;
        at = prefixLength + 1;
    }
    return wanted.compare(at, std::string::npos, local) == 0;
}

} // namespace

// Matches the prefix as spelled, not the namespace URI, so two prefixes bound to one namespace
// count as different names.
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& qualifiedName) {
    for (xmlAttrPtr attr = element->properties; attr != nullptr; attr = attr->next)
        if (HasQualifiedName(attr, qualifiedName))
            return attr;
    return nullptr;
}

HRESULT AttributeValue(xmlAttrPtr attr, const xmlChar** value, std::string* built) {
    xmlNodePtr first = attr->children;
    // A lone text node needs no copy. The pointer handed out is the node's own content, so it is
    // good only until the attribute's value changes or is freed.
    if (first != nullptr && first->next == nullptr && first->type == XML_TEXT_NODE &&
        first->content != nullptr) {
        *value = first->content;
        return S_OK;
    }
    built->clear();
    if (!AppendExpandedText(first, SIZE_MAX, built))
        return XMLDOM_E_EXPANSION;
    *value = XmlChars(*built);
    return S_OK;
}

namespace {

// Takes over text on success only; after a failure the caller still owns it and the old children
// are untouched.
HRESULT ReplaceAttributeValue(xmlAttrPtr attr, xmlNodePtr text) {
    if (attr->atype == XML_ATTRIBUTE_ID) {
        // The document's ID table is keyed by the old value; drop the entry
        // before the value changes so it never points at a freed attribute.
        AllocWatch watch;
        xmlRemoveID(attr->doc, attr);
        if (watch.Failed())
            return E_OUTOFMEMORY;
        attr->atype = static_cast<xmlAttributeType>(0);
    }
    // Unlinking advances attr->children, which ends the loop. An old text with a wrapper lives on
    // as a detached node.
    while (xmlNodePtr old = attr->children) {
        xmlUnlinkNode(old);
        DropDetached(old);
    }
    LinkLastChild(reinterpret_cast<xmlNodePtr>(attr), text);
    return S_OK;
}

// Walks to the end to keep insertion order, since an element holds a pointer to its first
// attribute but none to its last.
void AppendAttribute(xmlNodePtr element, xmlAttrPtr attr) {
    attr->parent = element;
    attr->next = nullptr;
    attr->prev = nullptr;
    if (element->properties == nullptr) {
        element->properties = attr;
        return;
    }
    xmlAttrPtr last = element->properties;
    while (last->next != nullptr)
        last = last->next;
    last->next = attr;
    attr->prev = last;
}

// libxml2's own compact form of a short text (what its parser makes with
// XML_PARSE_COMPACT): the characters in the node, in the room of the two
// pointers a text node does not use. libxml2 knows the form wherever it
// frees, copies or changes a text.
static_assert(offsetof(xmlNode, nsDef) == offsetof(xmlNode, properties) + sizeof(void*),
              "a text node's unused pointers lie side by side");
// With 8-byte pointers this is 16 bytes: 15 of text and the terminating zero. A 16-byte value goes
// to separate storage.
const size_t kInlineText = 2 * sizeof(void*);

// A name the document's dictionary holds can go into a node as it is.
bool Interned(xmlDocPtr doc, const xmlChar* name) {
    // xmlDictOwns tests the address, not the spelling: an equal name stored elsewhere is not owned
    // and must be copied.
    return doc != nullptr && doc->dict != nullptr && xmlDictOwns(doc->dict, name) == 1;
}

} // namespace

xmlNodePtr NewText(xmlDocPtr doc, std::string_view value, LongValue kept) {
    xmlNodePtr text = xmlNewDocText(doc, nullptr);
    if (text == nullptr)
        return nullptr;
    if (value.size() < kInlineText) {
        auto* room = reinterpret_cast<xmlChar*>(&text->properties);
        std::memcpy(room, value.data(), value.size());
        room[value.size()] = 0;
        text->content = room;
    } else {
        const auto* chars = reinterpret_cast<const xmlChar*>(value.data());
        const int size = static_cast<int>(value.size());
        // libxml2 frees no text its document's dictionary holds.
        text->content = kept == LongValue::Interned && doc != nullptr && doc->dict != nullptr
                            ? const_cast<xmlChar*>(xmlDictLookup(doc->dict, chars, size))
                            : xmlStrndup(chars, size);
        if (text->content == nullptr) {
            xmlFreeNode(text);
            return nullptr;
        }
    }
    return text;
}

xmlNodePtr NewElement(xmlDocPtr doc, const xmlChar* name) {
    // The EatName call stores the pointer uncopied. That works because libxml2 does not free names
    // owned by the document's dictionary.
    if (Interned(doc, name))
        return xmlNewDocNodeEatName(doc, nullptr, const_cast<xmlChar*>(name), nullptr);
    return xmlNewDocNode(doc, nullptr, name, nullptr);
}

xmlAttrPtr AppendNewAttribute(xmlNodePtr element, const xmlChar* name, std::string_view value,
                              LongValue kept) {
    xmlNodePtr text = NewText(element->doc, value, kept);
    if (text == nullptr)
        return nullptr;
    // Without a value, libxml2 makes the attribute and links it last, with
    // no search and no ID check.
    xmlAttrPtr attr =
        Interned(element->doc, name)
            ? xmlNewNsPropEatName(element, nullptr, const_cast<xmlChar*>(name), nullptr)
            : xmlNewProp(element, name, nullptr);
    // The attribute can be linked already although copying its name failed, so it is unlinked
    // before being freed.
    if (attr == nullptr || attr->name == nullptr) {
        if (attr != nullptr) {
            xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(attr));
            xmlFreeProp(attr);
        }
        xmlFreeNode(text);
        return nullptr;
    }
    LinkLastChild(reinterpret_cast<xmlNodePtr>(attr), text);
    return attr;
}

HRESULT SetAttributeText(xmlNodePtr element, const std::string& name, const std::string& value) {
    AllocWatch watch;
    xmlNodePtr text = NewText(element->doc, value);
    if (text == nullptr || watch.Failed()) {
        xmlFreeNode(text);
        return E_OUTOFMEMORY;
    }
    if (xmlAttrPtr existing = FindAttribute(element, name)) {
        HRESULT hr = ReplaceAttributeValue(existing, text);
        if (FAILED(hr))
            xmlFreeNode(text);
        return hr;
    }
    // The name is stored unsplit and without a namespace, so "a:b" stays whole and FindAttribute
    // finds it again by comparing the full name.
    xmlAttrPtr attr = xmlNewDocProp(element->doc, XmlChars(name), nullptr);
    if (attr == nullptr || watch.Failed()) {
        xmlFreeProp(attr);
        xmlFreeNode(text);
        return E_OUTOFMEMORY;
    }
    LinkLastChild(reinterpret_cast<xmlNodePtr>(attr), text);
    AppendAttribute(element, attr);
    return S_OK;
}

} // namespace dom
} // namespace devplatform
