/*
 * Flattens a DOM subtree into a list of elements with depths, then writes such a list as indented
 * XML. AppendSubtree adds each parent before its children, and IndentedXml relies on that order,
 * since depth alone tells it where tags open and close. Both keep explicit stacks instead of
 * recursing, so deep nesting does not use up the call stack.
 */
#include "xml_outline.h"

#include "escape.h"

#include <cstdio>

namespace cmquery {

namespace {

// Markup, the white space an attribute would lose, and the C1 controls a
// terminal could act on, as character references.
std::string AttributeText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const TextUnit unit = UnitAt(text, i);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (unit.kind != TextUnit::kShown) {
            // XML text is Unicode: a byte that is none stands as U+FFFD.
            char reference[16];
            // The longest Unicode reference, &#x10FFFF;, takes 11 bytes with its terminator, so 16
            // are enough.
            std::snprintf(reference, sizeof reference, "&#x%X;",
                          unit.kind == TextUnit::kStray ? 0xFFFDu : unit.code);
            out += reference;
        } else {
            out.append(text, i, unit.length);
        }
        // The loop's ++i adds the last step: a unit of 3 bytes moves i by 2 here. A length of 0
        // would stall the loop.
        i += unit.length - 1;
    }
    return out;
}

// The "type" of each characteristic above an element, and the element's.
std::vector<std::string> PathBelow(std::vector<std::string> above, const Element& element) {
    std::string type;
    if (element.name == "characteristic" && ReadAttribute(element.node.get(), "type", &type))
        above.push_back(type);
    return above;
}

} // namespace

bool KeepAll(const std::vector<std::string>&, const std::string&, const std::vector<Attribute>&) {
    return true;
}

void AppendSubtree(IXMLDOMNode* node, size_t depth, const ElementFilter& keep,
                   XmlOutline* outline) {
    Element root;
    // root takes a reference of its own, so the caller keeps the one it holds.
    node->AddRef();
    root.node.reset(node);
    root.name = NodeName(node);
    OutlineElement top{depth, root.name, Attributes(node)};
    if (!keep({}, top.name, top.attributes))
        return;
    outline->push_back(std::move(top));
    // pathAt[d]: the path above the elements d levels below the node.
    std::vector<std::vector<std::string>> pathAt{PathBelow({}, root)};
    WalkElements(node, [&](const Element& child, size_t below, size_t) {
        // Drops the paths left by deeper elements of an earlier branch; pathAt[below] is then the
        // one the parent pushed when it was kept.
        pathAt.resize(below + 1);
        OutlineElement kept{depth + below + 1, child.name, Attributes(child.node.get())};
        if (!keep(pathAt[below], kept.name, kept.attributes))
            return false;
        outline->push_back(std::move(kept));
        pathAt.push_back(PathBelow(pathAt[below], child));
        return true;
    });
}

std::string IndentedXml(const XmlOutline& outline) {
    std::string text;
    std::vector<const std::string*> open;
    for (size_t i = 0; i < outline.size(); ++i) {
        const OutlineElement& element = outline[i];
        // As many tags are open as the element has ancestors. With depths 0, 1, 2, 1, the last
        // element finds two open and closes one, indented by two spaces.
        while (open.size() > element.depth) {
            text += std::string(2 * (open.size() - 1), ' ') + "</" + *open.back() + ">\n";
            open.pop_back();
        }
        text += std::string(2 * element.depth, ' ') + "<" + element.name;
        for (const Attribute& attribute : element.attributes)
            text += " " + attribute.name + "=\"" + AttributeText(attribute.value) + "\"";
        // In document order a first child directly follows its parent, so one look ahead is
        // enough.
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
