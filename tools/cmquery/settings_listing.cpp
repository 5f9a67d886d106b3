#include "settings_listing.h"

#include "dom_reading.h"
#include "secrets.h"

namespace cmquery {

namespace {

// Depth first in document order, with a stack of its own: the document is
// other people's text, and its depth is theirs to choose.
void Collect(IXMLDOMNode* characteristic, std::vector<Row>* rows) {
    struct Level {
        std::vector<Element> children;
        size_t next;
        std::string prefix;
    };
    std::vector<Level> stack;
    stack.push_back(Level{ChildElements(characteristic), 0, std::string()});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.children.size()) {
            stack.pop_back();
            continue;
        }
        const Element& child = level.children[level.next++];
        if (child.name == "parm") {
            Row row;
            ReadAttribute(child.node.get(), "name", &row.name);
            ReadAttribute(child.node.get(), "value", &row.value);
            row.name = level.prefix + row.name;
            row.value = Shown(row.name, row.value);
            rows->push_back(row);
        } else if (child.name == "characteristic") {
            std::string type;
            ReadAttribute(child.node.get(), "type", &type);
            std::string prefix = level.prefix + type + ".";
            stack.push_back(Level{ChildElements(child.node.get()), 0, std::move(prefix)});
        }
    }
}

} // namespace

std::vector<Section> EntrySections(IXMLDOMNode* collection) {
    std::vector<Section> sections;
    for (const Element& child : ChildElements(collection)) {
        Section section;
        if (child.name == "characteristic" &&
            ReadAttribute(child.node.get(), "type", &section.title)) {
            section.rows = Parameters(child.node.get());
            sections.push_back(section);
        }
    }
    return sections;
}

std::vector<std::string> EntryNames(IXMLDOMNode* collection) {
    std::vector<std::string> names;
    for (const Element& child : ChildElements(collection)) {
        std::string name;
        if (child.name == "characteristic" && ReadAttribute(child.node.get(), "type", &name))
            names.push_back(name);
    }
    return names;
}

std::vector<Row> Parameters(IXMLDOMNode* characteristic) {
    std::vector<Row> rows;
    Collect(characteristic, &rows);
    return rows;
}

} // namespace cmquery
