#include "lookup.h"

#include "collections.h"
#include "dom_reading.h"
#include "escape.h"
#include "failure.h"
#include "text.h"

#include <devplatform/errors.h>

#include <utility>

namespace cmquery {

namespace {

ComPtr<IXMLDOMNode> Require(CMQuery& query, const NodePath& path, const std::string& missing) {
    ComPtr<IXMLDOMNode> node = path.Select(query);
    if (!node)
        throw NotFoundError(missing);
    return node;
}

std::string Quoted(const std::string& name) {
    return "\"" + Escaped(name) + "\"";
}

// "; see the parameters with: cmquery show gprs 'Bob'\''s APN'"
std::string SeeWith(const std::string& what, const std::string& command, const std::string& type,
                    const std::string& entry = std::string()) {
    std::vector<std::string> operands = {CollectionWord(type)};
    if (!entry.empty())
        operands.push_back(entry);
    return "; see " + what + " with: " + CommandLine(command, operands);
}

// The characteristic child named `*name` in any ASCII case, as the device
// matches names (it holds no two that differ only in case); `*name` then
// takes the stored spelling. Null when there is none.
ComPtr<IXMLDOMNode> StoredChild(IXMLDOMNode* parent, std::string* name) {
    ToWide(*name); // a name that is no UTF-8 is a usage error
    const std::string folded = AsciiFolded(*name);
    ComPtr<IXMLDOMNode> found;
    ForEachChildElement(parent, [&](Element& child) {
        std::string type;
        if (child.name != "characteristic" || !ReadAttribute(child.node.get(), "type", &type) ||
            AsciiFolded(type) != folded)
            return true;
        *name = type;
        found = std::move(child.node);
        return false;
    });
    return found;
}

// What exists below an entry, asked of the working document.
class DocumentNames : public NameSource {
public:
    DocumentNames(CMQuery& query, const std::string& type, const std::string& entry)
        : query_(query), type_(type), entry_(entry) {}

    bool HasParm(const std::vector<std::string>& groups, std::string* name) override {
        return Held(GroupPath(type_, entry_, groups).ParmAnyCase(*name), "name", name);
    }
    bool HasGroup(const std::vector<std::string>& groups, std::string* name) override {
        return Held(GroupPath(type_, entry_, groups).CharacteristicAnyCase(*name), "type", name);
    }

private:
    // The library changes the parm of the very name it is given and adds
    // one beside it for another spelling: names go on as they are held.
    bool Held(const NodePath& path, const char* attribute, std::string* name) {
        const ComPtr<IXMLDOMNode> node = path.Select(query_);
        return node && ReadAttribute(node.get(), attribute, name);
    }

    CMQuery& query_;
    const std::string& type_;
    const std::string& entry_;
};

} // namespace

void RequireStorableName(const char* operand, const std::string& name) {
    if (!StorableText(name))
        throw UsageError(std::string(operand) + " " + Quoted(name) +
                         " holds a control character, which no name on the device has; leave it "
                         "out");
}

void RequireStorableNames(const std::vector<std::string>& operands,
                          std::initializer_list<const char*> names) {
    size_t i = 0;
    for (const char* name : names)
        if (i < operands.size())
            RequireStorableName(name, operands[i++]);
}

ComPtr<IXMLDOMNode> RequireRoot(CMQuery& query) {
    LONG hr = S_OK;
    ComPtr<IXMLDOMNode> root(
        query.ExecuteXPathQuery(WTEXT("/wap-provisioningdoc"), std::list<const WCHAR*>(), &hr));
    if (!root)
        throw ToolError("the working document holds no wap-provisioningdoc");
    return root;
}

ComPtr<IXMLDOMNode> RequireCollection(CMQuery& query, std::string* type) {
    ComPtr<IXMLDOMNode> collection = StoredChild(RequireRoot(query).get(), type);
    if (!collection)
        throw NotFoundError("no collection " + Quoted(*type) + " on the device");
    return collection;
}

ComPtr<IXMLDOMNode> RequireEntry(CMQuery& query, std::string* type, std::string* entry) {
    ComPtr<IXMLDOMNode> node = StoredChild(RequireCollection(query, type).get(), entry);
    if (!node)
        throw NotFoundError("no entry " + Quoted(*entry) + " in " + Escaped(*type) +
                            SeeWith("the entries", "list", *type));
    return node;
}

void RefuseExistingEntry(CMQuery& query, const std::string& type, const std::string& entry,
                         const char* operand) {
    // The device merges into an entry of the same name, whatever its case:
    // refuse rather than change an entry that was not named.
    if (NodePath(type).CharacteristicAnyCase(entry).Select(query))
        throw ToolError("entry " + Quoted(entry) + " already exists in " + Escaped(type) +
                        "; choose another " + operand + " name, or change that entry with: " +
                        CommandLine("set", {CollectionWord(type), entry, "PARAM", "VALUE"}));
}

NodePath GroupPath(const std::string& type, const std::string& entry,
                   const std::vector<std::string>& groups) {
    NodePath path = NodePath(type).Characteristic(entry);
    for (const std::string& group : groups)
        path = path.CharacteristicAnyCase(group);
    return path;
}

ParameterPlace LocateParameter(CMQuery& query, std::string type, std::string entry,
                               const std::string& param) {
    const ParameterPath path = ParseParameterPath(param);
    RequireEntry(query, &type, &entry);
    DocumentNames names(query, type, entry);
    Reading reading;
    const bool found = ReadPath(path, names, &reading);
    NodePath parent = GroupPath(type, entry, reading.groups);
    if (!found)
        throw NotFoundError("no characteristic " + Quoted(reading.parm) + " in " +
                            Escaped(parent.Text()) +
                            SeeWith("the parameters", "show", type, entry));
    return ParameterPlace{parent, reading.parm, reading.groups, type, entry};
}

std::string ShownPath(CMQuery& query, const ParameterPlace& place) {
    DocumentNames names(query, place.type, place.entry);
    return PathText(Reading{place.groups, place.name}, names);
}

ComPtr<IXMLDOMNode> RequireParameter(CMQuery& query, const ParameterPlace& place) {
    return Require(query, place.parent.ParmAnyCase(place.name),
                   "no parameter " + Quoted(place.name) + " in " + Escaped(place.parent.Text()) +
                       SeeWith("the parameters", "show", place.type, place.entry));
}

} // namespace cmquery
