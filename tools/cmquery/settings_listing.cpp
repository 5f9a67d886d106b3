/*
 * Reads entries and their parameters out of the DOM tree into names, rows and sections. EntryNames
 * and EntrySections look at the direct children of a collection, while Parameters walks down
 * through one entry. It works in two passes: the walk notes each parm and fills an EntryIndex, and
 * the paths are written afterwards, since PathText is handed the index and that has to know the
 * whole entry by then.
 */
#include "settings_listing.h"

#include "dom_reading.h"
#include "parameter_path.h"
#include "secrets.h"

#include <map>
#include <set>

namespace cmquery {

namespace {

// The names below one entry, as the walk over it found them.
class EntryIndex : public NameSource {
public:
    // Group 0 is the entry itself, where a lookup with an empty path ends.
    EntryIndex() : groups_(1) {}

    // A new characteristic of that type under the group, or the first one
    // of that type already there.
    size_t AddGroup(size_t parent, const std::string& type) {
        auto found = groups_[parent].groups.find(type);
        if (found != groups_[parent].groups.end())
            return found->second;
        // Growing the vector may move its elements, so groups_[parent] is looked up afresh
        // afterwards and no reference to it is kept across this line.
        groups_.emplace_back();
        groups_[parent].groups[type] = groups_.size() - 1;
        return groups_.size() - 1;
    }
    void AddParm(size_t group, const std::string& name) { groups_[group].parms.insert(name); }

    // Asked with the names as they are held.
    bool HasParm(const std::vector<std::string>& groups, std::string* name) override {
        size_t at = 0;
        return Find(groups, &at) && groups_[at].parms.count(*name) != 0;
    }
    bool HasGroup(const std::vector<std::string>& groups, std::string* name) override {
        size_t at = 0;
        return Find(groups, &at) && groups_[at].groups.count(*name) != 0;
    }

private:
    // Child groups are held as positions in groups_, which stay right when the vector grows.
    struct Group {
        std::set<std::string> parms;
        std::map<std::string, size_t> groups;
    };

    // Starts from the group in *at. When a step is missing, *at is left at the last group reached,
    // so it counts only when the result is true.
    bool Find(const std::vector<std::string>& path, size_t* at) const {
        for (const std::string& type : path) {
            auto found = groups_[*at].groups.find(type);
            if (found == groups_[*at].groups.end())
                return false;
            *at = found->second;
        }
        return true;
    }

    std::vector<Group> groups_;
};

struct FoundParm {
    Reading reading;
    std::string value;
};

} // namespace

std::vector<Section> EntrySections(IXMLDOMNode* collection) {
    std::vector<Section> sections;
    for (const Element& child : ChildElements(collection)) {
        Section section;
        // A child that is no characteristic, or has no type to serve as the title, is passed over.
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
    EntryIndex index;
    std::vector<FoundParm> found;
    std::vector<std::string> path; // the characteristics above the element
    std::vector<size_t> groups{0}; // their groups in the index, the entry first
    WalkElements(characteristic, [&](const Element& child, size_t depth, size_t) {
        // Drops what belongs to branches the walk has left. After an element at depth 2 below A
        // and B, one at depth 1 cuts path to {A} and groups to the entry and A, so groups[depth]
        // is the group the element lies in.
        path.resize(depth);
        groups.resize(depth + 1);
        std::string name;
        if (child.name == "parm" && ReadAttribute(child.node.get(), "name", &name)) {
            FoundParm parm{Reading{path, name}, std::string()};
            // The result is not tested: a parm without a value attribute is listed all the same.
            ReadAttribute(child.node.get(), "value", &parm.value);
            index.AddParm(groups[depth], name);
            found.push_back(parm);
            return false;
        }
        if (child.name != "characteristic" || !ReadAttribute(child.node.get(), "type", &name))
            return false;
        // Both lists grow together before the walk goes down, so that the children find this
        // characteristic as their parent; groups stays one longer than path.
        groups.push_back(index.AddGroup(groups[depth], name));
        path.push_back(name);
        return true;
    });
    std::vector<Row> rows;
    for (const FoundParm& parm : found)
        rows.push_back(Row{PathText(parm.reading, index), Shown(parm.reading.parm, parm.value)});
    return rows;
}

} // namespace cmquery
