#include "lookup.h"

#include "collections.h"
#include "escape.h"
#include "failure.h"

#include <devplatform/errors.h>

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

// What exists below an entry, asked of the working document.
class DocumentNames : public NameSource {
public:
    DocumentNames(CMQuery& query, const std::string& type, const std::string& entry)
        : query_(query), type_(type), entry_(entry) {}

    bool HasParm(const std::vector<std::string>& groups, const std::string& name) override {
        return static_cast<bool>(GroupPath(type_, entry_, groups).Parm(name).Select(query_));
    }
    bool HasGroup(const std::vector<std::string>& groups, const std::string& name) override {
        return static_cast<bool>(
            GroupPath(type_, entry_, groups).Characteristic(name).Select(query_));
    }

private:
    CMQuery& query_;
    const std::string& type_;
    const std::string& entry_;
};

} // namespace

ComPtr<IXMLDOMNode> RequireRoot(CMQuery& query) {
    LONG hr = S_OK;
    ComPtr<IXMLDOMNode> root(
        query.ExecuteXPathQuery(WTEXT("/wap-provisioningdoc"), std::list<const WCHAR*>(), &hr));
    if (!root)
        throw ToolError("the working document holds no wap-provisioningdoc");
    return root;
}

ComPtr<IXMLDOMNode> RequireCollection(CMQuery& query, const std::string& type) {
    return Require(query, NodePath(type), "no collection " + Quoted(type) + " on the device");
}

ComPtr<IXMLDOMNode> RequireEntry(CMQuery& query, const std::string& type,
                                 const std::string& entry) {
    return Require(query, NodePath(type).Characteristic(entry),
                   "no entry " + Quoted(entry) + " in " + Escaped(type) +
                       SeeWith("the entries", "list", type));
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
        path = path.Characteristic(group);
    return path;
}

ParameterPlace LocateParameter(CMQuery& query, const std::string& type, const std::string& entry,
                               const std::string& param) {
    const ParameterPath path = ParseParameterPath(param);
    RequireEntry(query, type, entry);
    DocumentNames names(query, type, entry);
    Reading reading;
    const bool found = ReadPath(path, names, &reading);
    NodePath parent = GroupPath(type, entry, reading.groups);
    if (!found)
        throw NotFoundError("no characteristic " + Quoted(reading.parm) + " in " +
                            Escaped(parent.Text()) +
                            SeeWith("the parameters", "show", type, entry));
    return ParameterPlace{parent, reading.parm, type, entry};
}

ComPtr<IXMLDOMNode> RequireParameter(CMQuery& query, const ParameterPlace& place) {
    return Require(query, place.parent.Parm(place.name),
                   "no parameter " + Quoted(place.name) + " in " + Escaped(place.parent.Text()) +
                       SeeWith("the parameters", "show", place.type, place.entry));
}

} // namespace cmquery
