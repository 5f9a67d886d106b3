// Reading provisioning elements of a libxml2 tree: their names, their
// attributes as the vocabulary sorts them, and an iterative walk.
#ifndef DEVPLATFORM_CFGMGR_XML_READING_H
#define DEVPLATFORM_CFGMGR_XML_READING_H

#include "settings_tree.h"
#include "vocabulary.h"

#include <devplatform/types.h>

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace devplatform {
namespace cfgmgr {

inline std::string_view NameOf(xmlNodePtr node) {
    return reinterpret_cast<const char*>(node->name);
}

// An attribute's text, its references expanded; S_FALSE when it is longer
// than kMaxTextBytes, or its references expand far past what the document
// spells for them. Throws std::bad_alloc.
HRESULT AttributeText(xmlAttrPtr attr, std::string* value);

// Whether AttributeText would give S_OK, most often without copying the
// text; scratch may be used. Throws std::bad_alloc.
bool AttributeTextFits(xmlAttrPtr attr, std::string* scratch);

// The element's attribute of that name outside any namespace, or null.
xmlAttrPtr FindAttribute(xmlNodePtr element, const char* name);

// The attribute's text in *value; *present false when it is absent. S_FALSE
// as AttributeText gives it.
HRESULT ReadAttribute(xmlNodePtr element, const char* name, std::string* value, bool* present);

// An element's attributes sorted by its row: the key, the value and the
// rest. The key and the value show the document's own text when it is one
// text node, else their expanded text held here: they are valid while the
// document and this object stay as they are.
struct ElementAttributes {
    std::string_view key;
    bool hasKey = false;
    std::string_view value;
    bool hasValue = false;
    std::vector<Attribute> others;
    std::string keyText;
    std::string valueText;
};
// S_FALSE when one is longer than kMaxTextBytes. Throws std::bad_alloc.
HRESULT ReadAttributes(xmlNodePtr element, const ElementRule& rule, ElementAttributes* out);

// Blank text, comments and processing instructions carry no settings.
inline bool IsIgnorable(xmlNodePtr node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
        return false;
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    case XML_TEXT_NODE:
        return xmlIsBlankNode(node) != 0;
    default:
        return false;
    }
}

// The row of an element of a tree, or null.
inline const ElementRule* RuleOf(xmlNodePtr element) {
    return RuleFor(reinterpret_cast<const char*>(element->name));
}

// What a walk of one document needs to know of a name. The document's names
// are interned in its dictionary and stay put while a walk reads it, so a
// name met again is known by its address: the few names of a provisioning
// document are then looked at once each.
class NameFacts {
public:
    struct Facts {
        const ElementRule* rule; // the name's row, or null
        bool prefixed;           // it holds a colon
        bool declaresNamespace;  // "xmlns", as an attribute's name
        size_t bytes;
    };
    // Inline: a walk asks for every element and attribute, and nearly
    // always hits.
    const Facts& Of(const xmlChar* name) {
        // Interned names sit a few bytes apart: their addresses are mixed.
        const uint64_t mixed =
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name)) * UINT64_C(0x9E3779B97F4A7C15);
        Known& known = known_[mixed >> (64 - kKeptBits)];
        return known.name == name ? known.facts : Learn(name, &known);
    }

private:
    // One place for each address, as in a direct-mapped cache.
    static const unsigned kKeptBits = 4;
    struct Known {
        const xmlChar* name = nullptr;
        Facts facts = {};
    };
    static const Facts& Learn(const xmlChar* name, Known* known);
    Known known_[size_t(1) << kKeptBits];
};

// Visits the nodes below root in document order without recursion: enter(node)
// says whether to visit an element's children, and leave(node) follows them.
template <class Enter, class Leave> void WalkBelow(xmlNodePtr root, Enter enter, Leave leave) {
    xmlNodePtr node = root->children;
    while (node != nullptr) {
        const bool descend = enter(node) && node->type == XML_ELEMENT_NODE;
        if (descend && node->children != nullptr) {
            node = node->children;
            continue;
        }
        if (descend)
            leave(node);
        while (node->next == nullptr) {
            node = node->parent;
            if (node == root)
                return;
            leave(node);
        }
        node = node->next;
    }
}

} // namespace cfgmgr
} // namespace devplatform

#endif
