/*
 * Gives libxml2 nodes their COM objects. WrapNode looks in the node's _private pointer and either
 * adds a reference to the object found there or makes a new one, which stores itself in that
 * pointer. Each object holds a reference on its document and is counted there. The last Release
 * undoes this in a fixed order: clear the pointer, delete the object, let the document reclaim a
 * detached tree, release the document. Element objects add the attribute methods, which work
 * directly on the libxml2 attribute list.
 */
#include "node_objects.h"

#include "document.h"
#include "dom_text.h"
#include "node_impl.h"
#include "tree_edit.h"

#include "../internal/seam.h"

#include <devplatform/errors.h>

#include <atomic>
#include <string>
#include <type_traits>

namespace devplatform {
namespace dom {
namespace {

// A node's object holds a reference on its document, so the tree outlives
// it. When the last reference goes, a tree that is no longer part of the
// document and has no other object in it is freed. References may be taken
// and dropped on any thread; the tree, and so the last release, is used by
// one thread at a time.
template <class Interface> class NodeObject : public NodeImpl<Interface> {
public:
    NodeObject(xmlNodePtr node, DocumentObject& owner) : NodeImpl<Interface>(node, &owner) {
        // Stored as IXMLDOMNode*, the type WrapNode casts back to; with another pointer type the
        // trip through void* could give a wrong address.
        node->_private = static_cast<IXMLDOMNode*>(this);
        owner.AddRef();
        owner.CountNodeObject(1);
        internal::CountComObject(1);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_INVALIDARG;
        *ppv = nullptr;
        // Objects of other nodes refuse IID_IXMLDOMElement, as they lack the attribute methods.
        const bool isElement = std::is_same<Interface, IXMLDOMElement>::value;
        if (riid == IID_IUnknown || riid == IID_IXMLDOMNode ||
            (isElement && riid == IID_IXMLDOMElement)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) {
            // Node and owner are read before the delete, since the fields holding them go with the
            // object.
            xmlNodePtr node = this->Node();
            DocumentObject& owner = this->Owner();
            // Otherwise a later WrapNode would find the deleted object here.
            node->_private = nullptr;
            delete this;
            owner.ReclaimIfDetached(node);
            // Must come last: it may free the document, which ReclaimIfDetached still needs.
            owner.Release();
        }
        return left;
    }

protected:
    virtual ~NodeObject() {
        // The document is still alive here, because Release drops its reference only after the
        // delete.
        this->Owner().CountNodeObject(-1);
        internal::CountComObject(-1);
    }

private:
    // Starts at one: the reference that WrapNode hands to its caller.
    std::atomic<ULONG> refs_{1};
};

class PlainNodeObject final : public NodeObject<IXMLDOMNode> {
public:
    using NodeObject::NodeObject;
};

class ElementObject final : public NodeObject<IXMLDOMElement> {
public:
    using NodeObject::NodeObject;

    HRESULT getAttribute(BSTR name, VARIANT* value) override {
        return Guarded([&] { return GetAttribute(name, value); });
    }
    HRESULT setAttribute(BSTR name, VARIANT value) override {
        return Guarded([&] { return SetAttribute(name, value); });
    }
    HRESULT get_attributeCount(LONG* count) override {
        if (count == nullptr)
            return E_INVALIDARG;
        LONG n = 0;
        // libxml2 keeps namespace declarations in nsDef, not in this list, so xmlns attributes are
        // not counted.
        for (xmlAttrPtr attr = Node()->properties; attr != nullptr; attr = attr->next)
            ++n;
        *count = n;
        return S_OK;
    }
    HRESULT get_attributeName(LONG index, BSTR* name) override {
        return Guarded([&] { return AttributeName(index, name); });
    }

private:
    HRESULT GetAttribute(BSTR name, VARIANT* value) {
        if (value == nullptr)
            return E_INVALIDARG;
        // A missing attribute is reported as VT_NULL with S_FALSE, not as an error.
        value->vt = VT_NULL;
        std::string wanted;
        HRESULT hr = XmlTextFromBstr(name, &wanted);
        if (FAILED(hr))
            return hr;
        xmlAttrPtr attr = FindAttribute(Node(), wanted);
        if (attr == nullptr)
            return S_FALSE;
        const xmlChar* text = nullptr;
        std::string built;
        hr = AttributeValue(attr, &text, &built);
        return FAILED(hr) ? hr : VariantFromXmlText(text, value);
    }

    // Name and value are both converted before the element is touched, so a bad argument leaves it
    // unchanged.
    HRESULT SetAttribute(BSTR name, const VARIANT& value) {
        std::string qualifiedName;
        HRESULT hr = XmlNameFromBstr(name, &qualifiedName);
        if (FAILED(hr))
            return hr;
        std::string text;
        hr = AttributeTextFromVariant(value, &text);
        if (FAILED(hr))
            return hr;
        return SetAttributeText(Node(), qualifiedName, text);
    }

    HRESULT AttributeName(LONG index, BSTR* name) {
        if (name == nullptr)
            return E_INVALIDARG;
        *name = nullptr;
        xmlAttrPtr attr = Node()->properties;
        // With three attributes, index 2 takes two steps and stops on the last; index 3 runs off
        // the end to null. A negative index takes no step and would name the first attribute,
        // hence the separate test below.
        for (LONG i = 0; attr != nullptr && i < index; ++i)
            attr = attr->next;
        if (index < 0 || attr == nullptr)
            return E_INVALIDARG;
        return BstrFromXmlText(QualifiedName(reinterpret_cast<xmlNodePtr>(attr)), name);
    }
};

} // namespace

HRESULT WrapNode(DocumentObject& owner, xmlNodePtr node, IXMLDOMNode** out) {
    *out = nullptr;
    // The document node has no NodeObject; the document object itself stands for it.
    if (node == owner.Node()) {
        owner.AddRef();
        *out = &owner;
        return S_OK;
    }
    if (auto* existing = static_cast<IXMLDOMNode*>(node->_private)) {
        existing->AddRef();
        *out = existing;
        return S_OK;
    }
    if (node->type == XML_ELEMENT_NODE)
        *out = internal::SeamNew<ElementObject>(node, owner);
    else
        *out = internal::SeamNew<PlainNodeObject>(node, owner);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The cast below is unchecked, so element must be an element node. When WrapNode fails, node is
// null and so is the result.
HRESULT WrapElement(DocumentObject& owner, xmlNodePtr element, IXMLDOMElement** out) {
    IXMLDOMNode* node = nullptr;
    HRESULT hr = WrapNode(owner, element, &node);
    *out = static_cast<ElementObject*>(node);
    return hr;
}

} // namespace dom
} // namespace devplatform
