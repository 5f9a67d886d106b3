// How the tool prints names, parameters, values and changes: aligned for
// people, terse (-t) for scripts, JSON (--json) for programs. Every name
// and value is escaped on the way out.
#ifndef CMQUERY_OUTPUT_H
#define CMQUERY_OUTPUT_H

#include <devplatform/control.h>

#include <ostream>
#include <string>
#include <vector>

namespace cmquery {

enum class Form { Aligned, Terse, Json };

struct Row {
    std::string name;
    std::string value;
};

// The parameters of one entry; the title is the entry's name.
struct Section {
    std::string title;
    std::vector<Row> rows;
};

// The entry names of a collection, one a line;
// JSON: {"collection": TYPE, "entries": [NAME, ...]}.
void PrintEntryNames(std::ostream& out, const std::string& type,
                     const std::vector<std::string>& names, Form form);

// One entry alone: "NAME  VALUE" lines, names padded to the widest, ""
// for an empty value; terse: "NAME:VALUE". Several entries: each title then
// its rows indented, a blank line between; terse: "TITLE:NAME:VALUE".
// JSON either way: {"collection": TYPE, "entries": [{"name": TITLE,
// "parameters": {NAME: VALUE, ...}}, ...]}.
void PrintSections(std::ostream& out, const std::string& type, const std::vector<Section>& sections,
                   bool oneEntry, Form form);

// One value, nothing else; JSON: {"collection": TYPE, "entry": ENTRY,
// "parameter": PARAM, "value": VALUE}.
void PrintValue(std::ostream& out, const std::string& type, const std::string& entry,
                const std::string& param, const std::string& value, Form form);

// Aligned: "~ PATH: OLD -> NEW", "+ PATH: NEW", "- PATH: OLD", an entry
// that came or went without a value. Terse: "~<TAB>PATH<TAB>OLD<TAB>NEW",
// the missing side empty. JSON: {"dry_run": BOOL, "changes": [{"kind":
// "added"|"changed"|"removed", "path": PATH, "old": OLD|null, "new":
// NEW|null}, ...]}. Secrets (and the parms of the names in `secrets`, the
// last name of each path) are masked here whatever the change set holds.
// JSON members of the command's own go into the same object (`more`).
void PrintChanges(std::ostream& out, const std::vector<devplatform::Change>& changes, Form form,
                  bool dryRun, const std::vector<std::string>& secrets,
                  const std::vector<std::pair<std::string, std::string>>& more = {});

} // namespace cmquery

#endif
