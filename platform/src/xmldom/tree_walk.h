// Visiting every node of a libxml2 subtree without recursion (an edited
// tree may be deeper than any stack allows).
#ifndef DEVPLATFORM_XMLDOM_TREE_WALK_H
#define DEVPLATFORM_XMLDOM_TREE_WALK_H

#include <libxml/tree.h>

#include <cstddef>

namespace devplatform {
namespace dom {

// An entity reference's children are the entity's declaration, and a
// DTD's children are declarations: neither is content of the tree.
inline bool HasContentChildren(xmlNodePtr node) {
    return node->children != nullptr && node->type != XML_ENTITY_REF_NODE &&
           node->type != XML_DTD_NODE;
}

// Nodes a DOM user can reach by their kind; DTDs and their declarations
// are not.
inline bool Reachable(xmlNodePtr node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DOCUMENT_NODE:
        return true;
    default:
        return false;
    }
}

// A reachable node that does not lie inside a DTD or an entity's
// declaration (whose content libxml2's XPath axes may enter).
inline bool ReachableWithAncestors(xmlNodePtr node) {
    for (; node != nullptr; node = node->parent)
        if (!Reachable(node))
            return false;
    return true;
}

// Whether root's tree has more than `levels` levels of content, root
// being the first.
inline bool DeeperThan(xmlNodePtr root, size_t levels) {
    size_t depth = 1;
    xmlNodePtr node = root;
    for (;;) {
        if (depth > levels)
            return true;
        if (HasContentChildren(node)) {
            node = node->children;
            ++depth;
            continue;
        }
        while (node != root && node->next == nullptr) {
            node = node->parent;
            --depth;
        }
        if (node == root)
            return false;
        node = node->next;
    }
}

// Calls visit(node) for root, each descendant, each attribute and each
// attribute's children, in document order, until visit returns true.
// Returns whether it did.
template <class Visit> bool AnyInTree(xmlNodePtr root, Visit visit) {
    xmlNodePtr node = root;
    for (;;) {
        if (visit(node))
            return true;
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
                if (visit(reinterpret_cast<xmlNodePtr>(attr)))
                    return true;
                for (xmlNodePtr text = attr->children; text != nullptr; text = text->next)
                    if (visit(text))
                        return true;
            }
        }
        if (HasContentChildren(node)) {
            node = node->children;
            continue;
        }
        while (node != root && node->next == nullptr)
            node = node->parent;
        if (node == root)
            return false;
        node = node->next;
    }
}

template <class Visit> void ForEachInTree(xmlNodePtr root, Visit visit) {
    AnyInTree(root, [&](xmlNodePtr node) {
        visit(node);
        return false;
    });
}

} // namespace dom
} // namespace devplatform

#endif
