/*
 * Reads names, attributes and child elements of XML DOM nodes into C++ strings and vectors. Failed
 * calls throw through CheckDom, except where ReadAttribute takes a failed element query as its
 * answer. ForEachChildElement does the sibling walk; ChildElements collects from it, and
 * WalkElements builds each level from ChildElements.
 */
#include "dom_reading.h"

#include "failure.h"
#include "hresult_names.h"
#include "text.h"

#include <new>

namespace cmquery {

namespace {

void Check(HRESULT hr, const char* call) {
    CheckDom(hr, "reading", call);
}

// The length comes from the BSTR itself, so an embedded NUL does not cut the text; a null BSTR
// counts as length 0.
std::string BstrText(const Bstr& text) {
    return WideToUtf8(text.get(), SysStringLen(text.get()));
}

bool IsElement(IXMLDOMNode* node) {
    DOMNodeType type = NODE_INVALID;
    Check(node->get_nodeType(&type), "IXMLDOMNode::get_nodeType");
    return type == NODE_ELEMENT;
}

} // namespace

std::string NodeName(IXMLDOMNode* node) {
    Bstr name;
    Check(node->get_nodeName(name.out()), "IXMLDOMNode::get_nodeName");
    return BstrText(name);
}

// Success codes other than S_OK, such as S_FALSE, pass; callers tell "nothing there" by the value
// they got.
void CheckDom(HRESULT hr, const char* doing, const char* call) {
    if (FAILED(hr))
        throw ToolError(std::string(doing) + " the working document failed (" +
                        DescribeHResult(hr) + ") in " + call);
}

bool ForEachChildElement(IXMLDOMNode* node, const std::function<bool(Element& element)>& visit) {
    ComPtr<IXMLDOMNode> child;
    Check(node->get_firstChild(child.out()), "IXMLDOMNode::get_firstChild");
    while (child) {
        // Fetched before the visit, because the visitor may take the node and child is moved from
        // below.
        ComPtr<IXMLDOMNode> next;
        Check(child->get_nextSibling(next.out()), "IXMLDOMNode::get_nextSibling");
        if (IsElement(child.get())) {
            // Read ahead of the braces, which would move child away before its name was asked for.
            std::string name = NodeName(child.get());
            Element element{std::move(child), std::move(name)};
            if (!visit(element))
                return false;
        }
        child = std::move(next);
    }
    return true;
}

std::vector<Element> ChildElements(IXMLDOMNode* node) {
    std::vector<Element> children;
    ForEachChildElement(node, [&](Element& element) {
        children.push_back(std::move(element));
        return true;
    });
    return children;
}

void WalkElements(
    IXMLDOMNode* root,
    const std::function<bool(const Element& element, size_t depth, size_t index)>& visit) {
    struct Frame {
        std::vector<Element> children;
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{ChildElements(root), 0});
    while (!stack.empty()) {
        // The push below may invalidate this reference, so it must not be used afterwards.
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        const size_t index = top.next++;
        IXMLDOMNode* node = top.children[index].node.get();
        // False skips only what lies below this element; its siblings are still visited. For an
        // element A holding B and C, the calls are A (depth 0, index 0), B (1, 0) and C (1, 1).
        if (visit(top.children[index], stack.size() - 1, index))
            stack.push_back(Frame{ChildElements(node), 0});
    }
}

bool ReadAttribute(IXMLDOMNode* node, const std::string& name, std::string* value) {
    ComPtr<IXMLDOMElement> element;
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.out()))))
        return false;
    const std::u16string wideName = ToWide(name);
    Bstr attributeName(Wide(wideName));
    if (attributeName.get() == nullptr)
        throw std::bad_alloc();
    Variant attribute;
    Check(element->getAttribute(attributeName.get(), attribute.out()),
          "IXMLDOMElement::getAttribute");
    // A missing attribute comes back as a successful call without a string, and *value then stays
    // as it was.
    if (attribute.get().vt != VT_BSTR)
        return false;
    *value = WideToUtf8(attribute.get().bstrVal, SysStringLen(attribute.get().bstrVal));
    return true;
}

std::vector<Attribute> Attributes(IXMLDOMNode* node) {
    ComPtr<IXMLDOMElement> element;
    // Unlike ReadAttribute, throws for a node that is no element.
    Check(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.out())),
          "IXMLDOMNode::QueryInterface");
    LONG count = 0;
    Check(element->get_attributeCount(&count), "IXMLDOMElement::get_attributeCount");
    std::vector<Attribute> attributes;
    for (LONG i = 0; i < count; ++i) {
        Bstr name;
        Check(element->get_attributeName(i, name.out()), "IXMLDOMElement::get_attributeName");
        Attribute attribute{BstrText(name), std::string()};
        ReadAttribute(node, attribute.name, &attribute.value);
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

} // namespace cmquery
