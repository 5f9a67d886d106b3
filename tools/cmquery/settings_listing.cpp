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
    EntryIndex() : groups_(1) {}

    // A new characteristic of that type under the group, or the first one
    // of that type already there.
    size_t AddGroup(size_t parent, const std::string& type) {
        auto found = groups_[parent].groups.find(type);
        if (found != groups_[parent].groups.end())
            return found->second;
        groups_.emplace_back();
        groups_[parent].groups[type] = groups_.size() - 1;
        return groups_.size() - 1;
    }
    void AddParm(size_t group, const std::string& name) { groups_[group].parms.insert(name); }

    bool HasParm(const std::vector<std::string>& groups, const std::string& name) override {
        size_t at = 0;
        return Find(groups, &at) && groups_[at].parms.count(name) != 0;
    }
    bool HasGroup(const std::vector<std::string>& groups, const std::string& name) override {
        size_t at = 0;
        return Find(groups, &at) && groups_[at].groups.count(name) != 0;
    }

private:
    struct Group {
        std::set<std::string> parms;
        std::map<std::string, size_t> groups;
    };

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

// One characteristic being walked: its children and how far the walk got.
struct Frame {
    std::vector<Element> children;
    size_t next;
    size_t group;
    std::vector<std::string> path;
};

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
    // Walked with a stack of its own: the depth is the store's to choose.
    EntryIndex index;
    std::vector<FoundParm> found;
    std::vector<Frame> stack;
    stack.push_back(Frame{ChildElements(characteristic), 0, 0, {}});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        const Element& child = top.children[top.next++];
        std::string name;
        if (child.name == "parm" && ReadAttribute(child.node.get(), "name", &name)) {
            FoundParm parm{Reading{top.path, name}, std::string()};
            ReadAttribute(child.node.get(), "value", &parm.value);
            index.AddParm(top.group, name);
            found.push_back(parm);
        } else if (child.name == "characteristic" &&
                   ReadAttribute(child.node.get(), "type", &name)) {
            Frame inner{ChildElements(child.node.get()), 0, index.AddGroup(top.group, name),
                        top.path};
            inner.path.push_back(name);
            stack.push_back(std::move(inner));
        }
    }
    std::vector<Row> rows;
    for (const FoundParm& parm : found)
        rows.push_back(Row{PathText(parm.reading, index), Shown(parm.reading.parm, parm.value)});
    return rows;
}

} // namespace cmquery
