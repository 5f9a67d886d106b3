/*
 * Changes the working document through its DOM interfaces: it adds elements, cuts away leading
 * siblings and replaces the whole content. DOM results go through Check, which turns a failure
 * into an exception, and strings through a null test, so that running out of memory is not taken
 * for an empty text.
 */
#include "dom_editing.h"

#include "dom_reading.h"
#include "failure.h"
#include "lookup.h"
#include "text.h"

#include <new>
#include <utility>

namespace cmquery {

namespace {

void Check(HRESULT hr, const char* call) {
    CheckDom(hr, "changing", call);
}

// A null BSTR also counts as an empty string, so one left by a failed allocation would pass as an
// empty name or an empty document.
const Bstr& Held(const Bstr& text) {
    if (text.get() == nullptr)
        throw std::bad_alloc();
    return text;
}

} // namespace

// Reached through the root node's owner, so the query must already have a root.
ComPtr<IXMLDOMDocument> WorkingDocument(CMQuery& query) {
    ComPtr<IXMLDOMNode> root = RequireRoot(query);
    ComPtr<IXMLDOMDocument> document;
    Check(root->get_ownerDocument(document.out()), "IXMLDOMNode::get_ownerDocument");
    return document;
}

ComPtr<IXMLDOMNode> AppendElement(IXMLDOMNode* parent, const char* tag, const char* attribute,
                                  const std::string& value) {
    ComPtr<IXMLDOMDocument> document;
    Check(parent->get_ownerDocument(document.out()), "IXMLDOMNode::get_ownerDocument");
    // An integer variant owns nothing, so it needs no VariantClear.
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    const Bstr tagName(Wide(ToWide(tag)));
    ComPtr<IXMLDOMNode> node;
    Check(document->createNode(type, Held(tagName).get(), nullptr, node.out()),
          "IXMLDOMDocument::createNode");
    // setAttribute belongs to the element interface, while createNode hands out a plain node.
    ComPtr<IXMLDOMElement> element;
    Check(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.out())),
          "IXMLDOMNode::QueryInterface");
    const Bstr attributeName(Wide(ToWide(attribute)));
    Variant text;
    VARIANT* textOut = text.out();
    textOut->vt = VT_BSTR;
    textOut->bstrVal = SysAllocString(Wide(ToWide(value)));
    // Set back to VT_EMPTY so that the variant claims no string when the exception destroys it.
    if (textOut->bstrVal == nullptr) {
        textOut->vt = VT_EMPTY;
        throw std::bad_alloc();
    }
    Check(element->setAttribute(Held(attributeName).get(), text.get()),
          "IXMLDOMElement::setAttribute");
    // Linked in last: if an earlier step throws, the parent is unchanged.
    Check(parent->appendChild(node.get(), nullptr), "IXMLDOMNode::appendChild");
    return node;
}

void RemoveSiblingsBefore(IXMLDOMNode* node) {
    ComPtr<IXMLDOMNode> parent;
    Check(node->get_parentNode(parent.out()), "IXMLDOMNode::get_parentNode");
    ComPtr<IXMLDOMNode> sibling;
    Check(parent->get_firstChild(sibling.out()), "IXMLDOMNode::get_firstChild");
    // One object stands for each node, so the node is met by its pointer.
    while (sibling && sibling.get() != node) {
        // Fetched before the removal, because a node taken out of its parent has no next sibling
        // to go on with. Text and comment nodes go as well as elements.
        ComPtr<IXMLDOMNode> next;
        Check(sibling->get_nextSibling(next.out()), "IXMLDOMNode::get_nextSibling");
        Check(parent->removeChild(sibling.get(), nullptr), "IXMLDOMNode::removeChild");
        sibling = std::move(next);
    }
}

bool LoadDocument(IXMLDOMDocument* document, const std::u16string& xml) {
    const Bstr text(Wide(xml));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Text that does not parse gives S_FALSE, which is a success code and passes Check; only the
    // flag tells it apart.
    Check(document->loadXML(Held(text).get(), &loaded), "IXMLDOMDocument::loadXML");
    return loaded != VARIANT_FALSE;
}

} // namespace cmquery
