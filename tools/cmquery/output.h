// How the tool prints parameters and changes: aligned for people, terse
// (-t) for scripts.
#ifndef CMQUERY_OUTPUT_H
#define CMQUERY_OUTPUT_H

#include <devplatform/control.h>

#include <ostream>
#include <string>
#include <vector>

namespace cmquery {

struct Row {
    std::string name;
    std::string value;
};

// The parameters of one entry; the title is the entry's name.
struct Section {
    std::string title;
    std::vector<Row> rows;
};

// One entry: "NAME  VALUE" lines, names padded to the widest and "--" for
// an empty value; terse: "NAME:VALUE".
void PrintRows(std::ostream& out, const std::vector<Row>& rows, bool terse);

// Several entries: each title then its rows indented, a blank line between;
// terse: "TITLE:NAME:VALUE".
void PrintSections(std::ostream& out, const std::vector<Section>& sections, bool terse);

// "~ PATH: OLD -> NEW", "+ PATH: NEW", "- PATH: OLD"; an entry that came or
// went has no value. Secrets are masked here whatever the change set holds.
void PrintChanges(std::ostream& out, const std::vector<devplatform::Change>& changes);

// A field of terse output: ':' and '\' get a '\' before them.
std::string TerseField(const std::string& text);

} // namespace cmquery

#endif
