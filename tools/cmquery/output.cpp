/*
 * Turns names, parameter rows, single values and change sets into text on a stream, with a branch
 * for each form. JSON is built up as strings and written in one go, while the aligned and terse
 * forms are streamed row by row. Aligned rows take two passes: the widest name is measured first,
 * then each row is padded to it. Only the change printer masks secrets itself; rows and single
 * values are printed as the caller hands them over.
 */
#include "output.h"

#include "escape.h"
#include "json.h"
#include "secrets.h"

#include <algorithm>

namespace cmquery {

namespace {

// Columns as a terminal shows them: UTF-8 continuation bytes take none.
size_t Columns(const std::string& text) {
    // Counts the bytes that start a character: in "é" (C3 A9), C3 masks to C0 and counts, A9 masks
    // to 80 and does not, so the result is 1.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Takes the width found so far and never returns less, so a caller can run it over section after
// section. It measures the escaped name because that is what gets printed.
size_t NameWidth(const std::vector<Row>& rows, size_t width) {
    for (const Row& row : rows)
        width = std::max(width, Columns(Escaped(row.name)));
    return width;
}

// The width must be at least the columns of each escaped name, as NameWidth ensures: the
// subtraction is unsigned and would wrap to a huge count of spaces. With width 8, "APN" is
// followed by 8 - 3 + 2 = 7 spaces.
void PrintAligned(std::ostream& out, const std::vector<Row>& rows, const std::string& indent,
                  size_t width) {
    for (const Row& row : rows) {
        const std::string name = Escaped(row.name);
        out << indent << name << std::string(width - Columns(name) + 2, ' ') << Displayed(row.value)
            << '\n';
    }
}

std::string JsonSection(const Section& section) {
    std::vector<std::pair<std::string, std::string>> parameters;
    for (const Row& row : section.rows)
        parameters.emplace_back(row.name, JsonString(row.value));
    return JsonObject(
        {{"name", JsonString(section.title)}, {"parameters", JsonObject(parameters)}});
}

// An entry that came or went is followed by what was under it.
bool HoldsNext(const std::vector<devplatform::Change>& changes, size_t i) {
    // Only the direct neighbour is looked at, so this relies on what was under an entry following
    // it at once in the change set, with the same kind.
    if (i + 1 >= changes.size() || changes[i + 1].kind != changes[i].kind)
        return false;
    // The slash keeps a sibling out: "T/Home2" starts with "T/Home" but not with "T/Home/".
    const std::string prefix = changes[i].path + "/";
    return changes[i + 1].path.compare(0, prefix.size(), prefix) == 0;
}

const char* KindWord(devplatform::Change::Kind kind) {
    using Kind = devplatform::Change::Kind;
    return kind == Kind::Added ? "added" : kind == Kind::Changed ? "changed" : "removed";
}

const char* KindMark(devplatform::Change::Kind kind) {
    using Kind = devplatform::Change::Kind;
    return kind == Kind::Added ? "+" : kind == Kind::Changed ? "~" : "-";
}

} // namespace

void PrintEntryNames(std::ostream& out, const std::string& type,
                     const std::vector<std::string>& names, Form form) {
    if (form == Form::Json) {
        out << JsonObject(
                   {{"collection", JsonString(type)}, {"entries", JsonArray(JsonStrings(names))}})
            << '\n';
        return;
    }
    for (const std::string& name : names)
        out << Escaped(name) << '\n';
}

void PrintSections(std::ostream& out, const std::string& type, const std::vector<Section>& sections,
                   bool oneEntry, Form form) {
    if (form == Form::Json) {
        std::vector<std::string> entries;
        for (const Section& section : sections)
            entries.push_back(JsonSection(section));
        out << JsonObject({{"collection", JsonString(type)}, {"entries", JsonArray(entries)}})
            << '\n';
        return;
    }
    if (form == Form::Terse) {
        for (const Section& section : sections)
            for (const Row& row : section.rows)
                out << (oneEntry ? std::string() : ColonField(section.title) + ':')
                    << ColonField(row.name) << ':' << ColonField(row.value) << '\n';
        return;
    }
    // One width for all sections keeps the values in a single column from entry to entry, so it
    // must be final before the first row is printed.
    size_t width = 0;
    for (const Section& section : sections)
        width = NameWidth(section.rows, width);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (oneEntry) {
            PrintAligned(out, sections[i].rows, std::string(), width);
            continue;
        }
        out << (i == 0 ? "" : "\n") << Escaped(sections[i].title) << '\n';
        PrintAligned(out, sections[i].rows, "  ", width);
    }
}

void PrintValue(std::ostream& out, const std::string& type, const std::string& entry,
                const std::string& param, const std::string& value, Form form) {
    if (form == Form::Json)
        out << JsonObject({{"collection", JsonString(type)},
                           {"entry", JsonString(entry)},
                           {"parameter", JsonString(param)},
                           {"value", JsonString(value)}});
    else
        out << (form == Form::Terse ? Escaped(value) : Displayed(value));
    out << '\n';
}

void PrintChanges(std::ostream& out, const std::vector<devplatform::Change>& changes, Form form,
                  bool dryRun, const std::vector<std::string>& secrets,
                  const std::vector<std::pair<std::string, std::string>>& more) {
    using Kind = devplatform::Change::Kind;
    std::vector<std::string> items;
    for (size_t i = 0; i < changes.size(); ++i) {
        const devplatform::Change& c = changes[i];
        const bool hasOld = c.kind != Kind::Added, hasNew = c.kind != Kind::Removed;
        // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is then the name.
        const std::string parm = c.path.substr(c.path.rfind('/') + 1);
        // Both values pass through Shown before the forms part, so no branch below prints them
        // raw.
        const std::string oldValue = Shown(parm, c.oldValue, secrets);
        const std::string newValue = Shown(parm, c.newValue, secrets);
        if (form == Form::Json) {
            items.push_back(JsonObject({{"kind", JsonString(KindWord(c.kind))},
                                        {"path", JsonString(c.path)},
                                        {"old", hasOld ? JsonString(oldValue) : "null"},
                                        {"new", hasNew ? JsonString(newValue) : "null"}}));
        } else if (form == Form::Terse) {
            out << KindMark(c.kind) << '\t' << Escaped(c.path) << '\t'
                << (hasOld ? Escaped(oldValue) : "") << '\t' << (hasNew ? Escaped(newValue) : "")
                << '\n';
        } else {
            out << KindMark(c.kind) << ' ' << Escaped(c.path);
            // A secret the device was given shows as set, never by value.
            const bool secretGiven = hasNew && IsSecretParameter(parm, secrets);
            // A removed secret is not "given": its old value prints as Shown returned it. An added
            // or removed entry whose contents follow ends after its path.
            if (c.kind == Kind::Changed && secretGiven)
                out << ": (set)";
            else if (c.kind == Kind::Changed)
                out << ": " << Displayed(oldValue) << " -> " << Displayed(newValue);
            else if (!HoldsNext(changes, i))
                out << ": " << (secretGiven ? "(set)" : Displayed(hasNew ? newValue : oldValue));
            out << '\n';
        }
    }
    // The whole set is one object, so it waits for the loop's end; without changes the list is
    // empty. The values in `more` must be JSON text already.
    if (form == Form::Json) {
        std::vector<std::pair<std::string, std::string>> members = {{"dry_run", JsonBool(dryRun)},
                                                                    {"changes", JsonArray(items)}};
        members.insert(members.end(), more.begin(), more.end());
        out << JsonObject(members) << '\n';
    }
}

} // namespace cmquery
