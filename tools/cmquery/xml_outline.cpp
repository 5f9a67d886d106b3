#include "xml_outline.h"

#include <cstdio>

namespace cmquery {

namespace {

// Markup, the white space an attribute would lose, and the C1 controls a
// terminal could act on, as character references.
std::string Escaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char next =
            i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        char reference[16];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c < 0x20 || c == 0x7F) {
            std::snprintf(reference, sizeof reference, "&#x%X;", c);
            out += reference;
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            std::snprintf(reference, sizeof reference, "&#x%X;", next);
            out += reference;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Frame {
    std::vector<Element> children;
    size_t next;
    std::vector<std::string> path;
};

} // namespace

bool KeepAll(const std::vector<std::string>&, const std::string&, const std::vector<Attribute>&) {
    return true;
}

void AppendSubtree(IXMLDOMNode* node, size_t depth, const ElementFilter& keep,
                   XmlOutline* outline) {
    std::vector<Frame> stack;
    // Each element is kept or dropped with all under it; a kept one is
    // walked next.
    auto visit = [&](IXMLDOMNode* element, const std::string& name,
                     const std::vector<std::string>& above) {
        OutlineElement kept{depth + stack.size(), name, Attributes(element)};
        if (!keep(above, kept.name, kept.attributes))
            return;
        std::vector<std::string> path = above;
        std::string type;
        if (name == "characteristic" && ReadAttribute(element, "type", &type))
            path.push_back(type);
        outline->push_back(std::move(kept));
        stack.push_back(Frame{ChildElements(element), 0, std::move(path)});
    };
    visit(node, NodeName(node), {});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        const Element& child = top.children[top.next++];
        const std::vector<std::string> above = top.path;
        visit(child.node.get(), child.name, above);
    }
}

std::string IndentedXml(const XmlOutline& outline) {
    std::string text;
    std::vector<const std::string*> open;
    for (size_t i = 0; i < outline.size(); ++i) {
        const OutlineElement& element = outline[i];
        while (open.size() > element.depth) {
            text += std::string(2 * (open.size() - 1), ' ') + "</" + *open.back() + ">\n";
            open.pop_back();
        }
        text += std::string(2 * element.depth, ' ') + "<" + element.name;
        for (const Attribute& attribute : element.attributes)
            text += " " + attribute.name + "=\"" + Escaped(attribute.value) + "\"";
        const bool hasChildren = i + 1 < outline.size() && outline[i + 1].depth > element.depth;
        text += hasChildren ? ">\n" : "/>\n";
        if (hasChildren)
            open.push_back(&element.name);
    }
    while (!open.empty()) {
        text += std::string(2 * (open.size() - 1), ' ') + "</" + *open.back() + ">\n";
        open.pop_back();
    }
    return text;
}

} // namespace cmquery
