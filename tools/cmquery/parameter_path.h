// PARAM operands: a parameter named from its entry through nested
// characteristics, segments joined by dots. A segment in single quotes is
// one name whatever it holds ('Desc.0409'; '' stands for a quote), and a
// path holding one is read segment by segment. A path without quotes is
// read the way `show` lists names: where a parm is named by the rest of the
// path as written, that parm; otherwise the characteristic its first
// segments name. A path without quotes that has an empty segment ("p.",
// ".p", "a..b") is one name as written: only a parm can have it.
#ifndef CMQUERY_PARAMETER_PATH_H
#define CMQUERY_PARAMETER_PATH_H

#include <string>
#include <vector>

namespace cmquery {

struct ParameterPath {
    std::vector<std::string> segments;
    bool quoted = false;
};

// Throws UsageError for an empty PARAM, an empty segment in a path with
// quotes, and a quote that is not closed or not followed by a dot.
ParameterPath ParseParameterPath(const std::string& text);

// One reading of a path: the nested characteristics, then the parm.
struct Reading {
    std::vector<std::string> groups;
    std::string parm;
    bool operator==(const Reading& o) const { return groups == o.groups && parm == o.parm; }
};

// What exists below one entry, asked by the characteristics above a name.
// Where one exists, *name takes the spelling it is held with.
class NameSource {
public:
    virtual bool HasParm(const std::vector<std::string>& groups, std::string* name) = 0;
    virtual bool HasGroup(const std::vector<std::string>& groups, std::string* name) = 0;

protected:
    ~NameSource() = default;
};

// The reading of the path against what exists, in the spellings held.
// False when a characteristic it needs is missing: *reading then holds the
// characteristics found and, as its parm, the name of the missing one.
bool ReadPath(const ParameterPath& path, NameSource& names, Reading* reading);

// Every segment a characteristic to create, the last one the parm: the
// reading of a path below an entry that does not exist yet.
Reading NewReading(const ParameterPath& path);

// The text that reads back as exactly this parm: the plain dotted path when
// it does, else each segment that needs it quoted (and at least one).
std::string PathText(const Reading& reading, NameSource& names);

} // namespace cmquery

#endif
