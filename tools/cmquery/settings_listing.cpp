#include "settings_listing.h"

#include "dom_reading.h"
#include "secrets.h"

namespace cmquery {

namespace {

void Collect(IXMLDOMNode* characteristic, const std::string& prefix, std::vector<Row>* rows) {
    for (const Element& child : ChildElements(characteristic)) {
        if (child.name == "parm") {
            Row row;
            ReadAttribute(child.node.get(), "name", &row.name);
            ReadAttribute(child.node.get(), "value", &row.value);
            row.name = prefix + row.name;
            row.value = Shown(row.name, row.value);
            rows->push_back(row);
        } else if (child.name == "characteristic") {
            std::string type;
            ReadAttribute(child.node.get(), "type", &type);
            Collect(child.node.get(), prefix + type + ".", rows);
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
    Collect(characteristic, std::string(), &rows);
    return rows;
}

} // namespace cmquery
