#include "output.h"

#include "secrets.h"

#include <algorithm>

namespace cmquery {

namespace {

const char kEmptyValue[] = "--";

// Columns as a terminal shows them: UTF-8 continuation bytes take none.
size_t Columns(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

size_t NameWidth(const std::vector<Row>& rows, size_t width) {
    for (const Row& row : rows)
        width = std::max(width, Columns(row.name));
    return width;
}

void PrintAligned(std::ostream& out, const std::vector<Row>& rows, const std::string& indent,
                  size_t width) {
    for (const Row& row : rows)
        out << indent << row.name << std::string(width - Columns(row.name) + 2, ' ')
            << (row.value.empty() ? kEmptyValue : row.value) << '\n';
}

std::string Value(const std::string& value) {
    return value.empty() ? kEmptyValue : value;
}

// An entry that came or went is followed by what was under it.
bool HoldsNext(const std::vector<devplatform::Change>& changes, size_t i) {
    if (i + 1 >= changes.size() || changes[i + 1].kind != changes[i].kind)
        return false;
    const std::string prefix = changes[i].path + "/";
    return changes[i + 1].path.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::string TerseField(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == ':' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void PrintRows(std::ostream& out, const std::vector<Row>& rows, bool terse) {
    if (!terse) {
        PrintAligned(out, rows, std::string(), NameWidth(rows, 0));
        return;
    }
    for (const Row& row : rows)
        out << TerseField(row.name) << ':' << TerseField(row.value) << '\n';
}

void PrintSections(std::ostream& out, const std::vector<Section>& sections, bool terse) {
    if (terse) {
        for (const Section& section : sections)
            for (const Row& row : section.rows)
                out << TerseField(section.title) << ':' << TerseField(row.name) << ':'
                    << TerseField(row.value) << '\n';
        return;
    }
    size_t width = 0;
    for (const Section& section : sections)
        width = NameWidth(section.rows, width);
    for (size_t i = 0; i < sections.size(); ++i) {
        out << (i == 0 ? "" : "\n") << sections[i].title << '\n';
        PrintAligned(out, sections[i].rows, "  ", width);
    }
}

void PrintChanges(std::ostream& out, const std::vector<devplatform::Change>& changes) {
    using Kind = devplatform::Change::Kind;
    for (size_t i = 0; i < changes.size(); ++i) {
        const devplatform::Change& c = changes[i];
        const std::string oldValue = Value(Shown(c.path, c.oldValue));
        const std::string newValue = Value(Shown(c.path, c.newValue));
        if (c.kind == Kind::Changed) {
            out << "~ " << c.path << ": " << oldValue << " -> " << newValue << '\n';
            continue;
        }
        const bool added = c.kind == Kind::Added;
        out << (added ? "+ " : "- ") << c.path;
        if (!HoldsNext(changes, i))
            out << ": " << (added ? newValue : oldValue);
        out << '\n';
    }
}

} // namespace cmquery
