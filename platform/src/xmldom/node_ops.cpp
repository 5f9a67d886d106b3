/*
 * Implements the node calls that the document and node objects share, working on the libxml2 node
 * behind a NodeHandle and reporting through HRESULTs and out pointers. Navigation steps over
 * unreachable nodes and passes its result through WrapOrNothing, so an absent neighbour is S_FALSE
 * with a null pointer, not an error. The two editing calls share one order: validate, let
 * NamespaceFixup prepare while the child is still in its old place, relink, then apply. The
 * cloning calls check depth, copy under an AllocWatch, and reset the copy's wrapper links before a
 * COM object is made for it.
 */
#include "node_ops.h"

#include "document.h"
#include "dom_text.h"
#include "namespace_fixup.h"
#include "node_objects.h"
#include "tree_edit.h"
#include "tree_walk.h"
#include "../internal/xml_memory.h"

#include <devplatform/xml_holders.h>

#include <libxml/entities.h>

namespace devplatform {
namespace dom {
namespace ops {
namespace {

// The given node itself may be the answer, so a caller looking for a sibling passes node->next.
// Null comes back for null input or when the chain runs out.
xmlNodePtr FirstReachable(xmlNodePtr node) {
    while (node != nullptr && !Reachable(node))
        node = node->next;
    return node;
}

// Does not write *out when there is no node; callers must have cleared it already.
HRESULT WrapOrNothing(const NodeHandle& self, xmlNodePtr node, IXMLDOMNode** out) {
    if (node == nullptr)
        return S_FALSE;
    return WrapNode(self.Owner(), node, out);
}

// xmlCopyDoc copies each entity without the nodes its text was parsed into,
// and XPath reads a reference's text from those of the entity its document
// declares by that name: the copy's entities get copies of the original's.
void CopyEntityNodes(xmlDocPtr from, xmlDocPtr to) {
    if (from->intSubset == nullptr || to->intSubset == nullptr)
        return;
    for (xmlNodePtr decl = to->intSubset->children; decl != nullptr; decl = decl->next) {
        if (decl->type != XML_ENTITY_DECL)
            continue;
        auto* copied = reinterpret_cast<xmlEntityPtr>(decl);
        // An entity that already has nodes is left alone, so none are overwritten or leaked. The
        // lookup by name can also yield one of libxml2's predefined entities, hence the second
        // type test below.
        xmlEntityPtr original = copied->etype == XML_INTERNAL_GENERAL_ENTITY && !copied->children
                                    ? xmlGetDocEntity(from, copied->name)
                                    : nullptr;
        if (original == nullptr || original->etype != XML_INTERNAL_GENERAL_ENTITY ||
            original->children == nullptr)
            continue;
        // References in the copied nodes find the copy's own entities.
        xmlNodePtr nodes = xmlDocCopyNodeList(to, original->children);
        // A failed copy is passed over here; CloneDocument tests its AllocWatch after this call
        // and gives up the whole copy.
        if (nodes == nullptr)
            continue;
        // Owned, so that freeing the copy's DTD frees them.
        copied->owner = 1;
        copied->children = nodes;
        // The copied list arrives without a link to its declaration: each node gets it as parent,
        // and last ends on the final node.
        for (xmlNodePtr node = nodes; node != nullptr; node = node->next) {
            node->parent = decl;
            copied->last = node;
            ForgetWrappers(node);
        }
    }
}

// With deep false, libxml2 copies neither children nor DTD, so CopyEntityNodes and the loop over
// the children find nothing to do. With kMaxCopyDepth at 4096, the limit passed for a document is
// 4097.
HRESULT CloneDocument(const NodeHandle& self, VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) {
    // The document node is one level more than its content.
    if (deep != VARIANT_FALSE && DeeperThan(self.Node(), kMaxCopyDepth + 1))
        return E_FAIL;
    AllocWatch watch;
    XmlPtr<xmlDoc> copy;
    {
        SoftFailScope soft;
        copy.reset(xmlCopyDoc(self.Owner().Doc(), deep != VARIANT_FALSE ? 1 : 0));
        if (copy != nullptr)
            CopyEntityNodes(self.Owner().Doc(), copy.get());
    }
    // A non-null copy is not enough: libxml2 can return a tree with pieces missing after an inner
    // allocation failed, and only the watch tells.
    if (copy == nullptr || watch.Failed())
        return E_OUTOFMEMORY;
    for (xmlNodePtr child = copy->children; child != nullptr; child = child->next)
        ForgetWrappers(child);
    // release() ends the holder's claim before Adopt runs, so this function no longer frees the
    // copy, even when null comes back.
    DocumentObject* document = DocumentObject::Adopt(copy.release());
    if (document == nullptr)
        return E_OUTOFMEMORY;
    *cloneRoot = document;
    return S_OK;
}

} // namespace

// Kinds without a name of their own get the DOM's fixed names; libxml2's internal ones lack the
// "#", such as "text" and "comment".
HRESULT NodeName(const NodeHandle& self, BSTR* name) {
    if (name == nullptr)
        return E_INVALIDARG;
    *name = nullptr;
    switch (self.Node()->type) {
    case XML_TEXT_NODE:
        return BstrFromXmlText(std::string("#text"), name);
    case XML_CDATA_SECTION_NODE:
        return BstrFromXmlText(std::string("#cdata-section"), name);
    case XML_COMMENT_NODE:
        return BstrFromXmlText(std::string("#comment"), name);
    case XML_DOCUMENT_NODE:
        return BstrFromXmlText(std::string("#document"), name);
    default:
        return BstrFromXmlText(QualifiedName(self.Node()), name);
    }
}

HRESULT NodeValue(const NodeHandle& self, VARIANT* value) {
    if (value == nullptr)
        return E_INVALIDARG;
    // Overwrites the variant without clearing it, so a caller must not pass one that still holds
    // something to free.
    value->vt = VT_NULL;
    xmlNodePtr node = self.Node();
    switch (node->type) {
    case XML_ATTRIBUTE_NODE: {
        const xmlChar* text = nullptr;
        std::string built;
        // built is declared outside the call so that it lives until text has been converted.
        HRESULT hr = AttributeValue(reinterpret_cast<xmlAttrPtr>(node), &text, &built);
        return FAILED(hr) ? hr : VariantFromXmlText(text, value);
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return VariantFromXmlText(node->content, value);
    default:
        // Elements, documents and entity references end here: S_FALSE, with the value left as
        // VT_NULL.
        return S_FALSE;
    }
}

HRESULT NodeType(const NodeHandle& self, DOMNodeType* type) {
    if (type == nullptr)
        return E_INVALIDARG;
    switch (self.Node()->type) {
    case XML_ELEMENT_NODE:
        *type = NODE_ELEMENT;
        break;
    case XML_ATTRIBUTE_NODE:
        *type = NODE_ATTRIBUTE;
        break;
    case XML_TEXT_NODE:
        *type = NODE_TEXT;
        break;
    case XML_CDATA_SECTION_NODE:
        *type = NODE_CDATA_SECTION;
        break;
    case XML_ENTITY_REF_NODE:
        *type = NODE_ENTITY_REFERENCE;
        break;
    case XML_PI_NODE:
        *type = NODE_PROCESSING_INSTRUCTION;
        break;
    case XML_COMMENT_NODE:
        *type = NODE_COMMENT;
        break;
    case XML_DOCUMENT_NODE:
        *type = NODE_DOCUMENT;
        break;
    // Other libxml2 kinds, such as a DTD, have no DOM type here; the out value is still set
    // although the call fails.
    default:
        *type = NODE_INVALID;
        return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT ParentNode(const NodeHandle& self, IXMLDOMNode** parent) {
    if (parent == nullptr)
        return E_INVALIDARG;
    *parent = nullptr;
    // An attribute belongs to its element but is not its child.
    if (self.Node()->type == XML_ATTRIBUTE_NODE)
        return S_FALSE;
    // For a top-level node this is the document node, which WrapNode turns into the document
    // object; a detached root has no parent and gives S_FALSE.
    xmlNodePtr up = self.Node()->parent;
    return WrapOrNothing(self, up != nullptr && Reachable(up) ? up : nullptr, parent);
}

HRESULT FirstChild(const NodeHandle& self, IXMLDOMNode** child) {
    if (child == nullptr)
        return E_INVALIDARG;
    *child = nullptr;
    xmlNodePtr node = self.Node();
    // children is not always content: in libxml2 an entity reference's children field points at
    // the entity's declaration. It is therefore read only after HasContentChildren agrees.
    return WrapOrNothing(self, HasContentChildren(node) ? FirstReachable(node->children) : nullptr,
                         child);
}

HRESULT NextSibling(const NodeHandle& self, IXMLDOMNode** sibling) {
    if (sibling == nullptr)
        return E_INVALIDARG;
    *sibling = nullptr;
    xmlNodePtr node = self.Node();
    // An attribute's next is the element's next attribute, which the DOM does not count as a
    // sibling.
    if (node->type == XML_ATTRIBUTE_NODE)
        return S_FALSE;
    return WrapOrNothing(self, FirstReachable(node->next), sibling);
}

HRESULT OwnerDocument(const NodeHandle& self, IXMLDOMDocument** document) {
    if (document == nullptr)
        return E_INVALIDARG;
    *document = nullptr;
    if (self.Node()->type == XML_DOCUMENT_NODE)
        return S_FALSE;
    // The caller receives a reference of its own, to be released separately from the node's.
    self.Owner().AddRef();
    *document = &self.Owner();
    return S_OK;
}

HRESULT Xml(const NodeHandle& self, BSTR* xml) {
    if (xml == nullptr)
        return E_INVALIDARG;
    *xml = nullptr;
    xmlNodePtr node = self.Node();
    xmlDocPtr doc = self.Owner().Doc();
    AllocWatch watch;
    XmlPtr<xmlBuffer> buffer(xmlBufferCreate());
    if (buffer == nullptr)
        return E_OUTOFMEMORY;
    int written = 0;
    if (node->type == XML_DOCUMENT_NODE) {
        // The content without an XML declaration: the text is not bytes in
        // any encoding.
        for (xmlNodePtr child = node->children; child != nullptr && written >= 0;
             child = child->next) {
            // The newline goes between top-level nodes, not after the last: a comment followed by
            // an empty element r gives <!--a-->, a newline, then <r/>.
            if (child != node->children)
                xmlBufferCCat(buffer.get(), "\n");
            written = xmlNodeDump(buffer.get(), doc, child, 0, 0);
        }
    } else {
        written = xmlNodeDump(buffer.get(), doc, node, 0, 0);
    }
    // Tested before written, so that running out of memory is not reported as E_FAIL.
    if (watch.Failed())
        return E_OUTOFMEMORY;
    if (written < 0)
        return E_FAIL;
    const xmlChar* text = xmlBufferContent(buffer.get());
    // An attribute is written with the space that separates it from its
    // element's name.
    if (node->type == XML_ATTRIBUTE_NODE && text[0] == ' ')
        ++text;
    return BstrFromXmlText(text, xml);
}

HRESULT SelectSingleNode(const NodeHandle& self, BSTR query, IXMLDOMNode** result) {
    if (result == nullptr)
        return E_INVALIDARG;
    *result = nullptr;
    std::string expression;
    HRESULT hr = XmlTextFromBstr(query, &expression);
    if (FAILED(hr))
        return hr;
    xmlNodePtr found = nullptr;
    hr = self.Owner().XPath().SelectFirst(self.Node(), expression, &found);
    // Also catches success codes other than S_OK, which return with *result still null; found is
    // wrapped only on S_OK.
    if (hr != S_OK)
        return hr;
    return WrapNode(self.Owner(), found, result);
}

HRESULT AppendChild(const NodeHandle& self, IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) {
    if (outNewChild != nullptr)
        *outNewChild = nullptr;
    NodeHandle* childHandle = newChild != nullptr ? NodeHandle::Of(newChild) : nullptr;
    if (childHandle == nullptr)
        return E_INVALIDARG;
    // A node of another document is a hierarchy error here, while RemoveChild answers E_INVALIDARG
    // for it.
    if (&childHandle->Owner() != &self.Owner())
        return XMLDOM_E_HIERARCHY;
    xmlNodePtr parent = self.Node();
    xmlNodePtr child = childHandle->Node();
    HRESULT hr = CheckPlacement(parent, child, nullptr);
    if (FAILED(hr))
        return hr;
    // The walk starts at parent itself, so a node can go neither under itself nor under a
    // descendant. With a holding b holding c, appending a to c visits c, b, then a and is refused.
    // Linking it would make a cycle.
    for (xmlNodePtr ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent)
        if (ancestor == child)
            return XMLDOM_E_HIERARCHY;
    NamespaceFixup namespaces;
    // The last step that can fail, so an error leaves the tree as it was.
    hr = namespaces.Prepare(child, parent);
    if (FAILED(hr))
        return hr;
    // Must be read before the unlink, which cuts the way up. A child that is already a root leaves
    // nothing behind, hence null.
    xmlNodePtr oldRoot = child->parent != nullptr ? TreeRoot(child) : nullptr;
    xmlUnlinkNode(child);
    LinkLastChild(parent, child);
    // Must come before the old tree is dropped, or moved nodes could still refer to declarations
    // freed with it.
    namespaces.Apply();
    // The tree the child left may now hold no object.
    if (oldRoot != nullptr && oldRoot != self.Owner().Node())
        DropDetached(oldRoot);
    if (outNewChild != nullptr) {
        newChild->AddRef();
        *outNewChild = newChild;
    }
    return S_OK;
}

HRESULT RemoveChild(const NodeHandle& self, IXMLDOMNode* childNode, IXMLDOMNode** outOldChild) {
    if (outOldChild != nullptr)
        *outOldChild = nullptr;
    NodeHandle* childHandle = childNode != nullptr ? NodeHandle::Of(childNode) : nullptr;
    if (childHandle == nullptr || &childHandle->Owner() != &self.Owner())
        return E_INVALIDARG;
    xmlNodePtr child = childHandle->Node();
    // An attribute belongs to its element but is not its child.
    if (child->parent != self.Node() || child->type == XML_ATTRIBUTE_NODE ||
        !Reachable(self.Node()) || !Reachable(child))
        return E_INVALIDARG;
    NamespaceFixup namespaces;
    // With no new parent, nothing is in scope, so outside declarations are copied onto the child.
    // Removing p:b from an element a that declares p as "u" leaves p:b with its own declaration of
    // p as "u".
    HRESULT hr = namespaces.Prepare(child, nullptr);
    if (FAILED(hr))
        return hr;
    // The caller's reference keeps the parentless node; its release
    // reclaims it.
    xmlUnlinkNode(child);
    // No old tree needs dropping, unlike in AppendChild: self stays in it and is an object in use.
    namespaces.Apply();
    if (outOldChild != nullptr) {
        childNode->AddRef();
        *outOldChild = childNode;
    }
    return S_OK;
}

HRESULT CloneNode(const NodeHandle& self, VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) {
    if (cloneRoot == nullptr)
        return E_INVALIDARG;
    *cloneRoot = nullptr;
    xmlNodePtr node = self.Node();
    if (node->type == XML_DOCUMENT_NODE)
        return CloneDocument(self, deep, cloneRoot);
    // libxml2 copies a tree by recursion.
    if (deep != VARIANT_FALSE && DeeperThan(node, kMaxCopyDepth))
        return E_FAIL;
    DocumentObject& owner = self.Owner();
    AllocWatch watch;
    XmlPtr<xmlNode> copy;
    {
        SoftFailScope soft;
        // 1 copies everything; 2 the node with its attributes only.
        copy.reset(xmlDocCopyNode(node, owner.Doc(), deep != VARIANT_FALSE ? 1 : 2));
    }
    if (copy == nullptr || watch.Failed())
        return E_OUTOFMEMORY;
    ForgetWrappers(copy.get());
    // If wrapping fails, copy still owns the tree and frees it on return.
    HRESULT hr = WrapNode(owner, copy.get(), cloneRoot);
    // The wrapper owns the detached copy from now on.
    if (SUCCEEDED(hr))
        copy.release();
    return hr;
}

} // namespace ops
} // namespace dom
} // namespace devplatform
