#include "lookup.h"

#include "collections.h"
#include "escape.h"
#include "failure.h"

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

} // namespace

ComPtr<IXMLDOMNode> RequireCollection(CMQuery& query, const std::string& type) {
    return Require(query, NodePath(type), "no collection " + Quoted(type) + " on the device");
}

ComPtr<IXMLDOMNode> RequireEntry(CMQuery& query, const std::string& type,
                                 const std::string& entry) {
    return Require(query, NodePath(type).Characteristic(entry),
                   "no entry " + Quoted(entry) + " in " + Escaped(type) +
                       SeeWith("the entries", "list", type));
}

ParameterPlace LocateParameter(CMQuery& query, const std::string& type, const std::string& entry,
                               const std::string& dottedParam) {
    RequireEntry(query, type, entry);
    NodePath parent = NodePath(type).Characteristic(entry);
    size_t start = 0;
    for (size_t dot = dottedParam.find('.'); dot != std::string::npos;
         dot = dottedParam.find('.', start)) {
        const std::string nested = dottedParam.substr(start, dot - start);
        NodePath next = parent.Characteristic(nested);
        Require(query, next,
                "no characteristic " + Quoted(nested) + " in " + Escaped(parent.Text()) +
                    SeeWith("the parameters", "show", type, entry));
        parent = next;
        start = dot + 1;
    }
    const std::string name = dottedParam.substr(start);
    if (name.empty())
        throw UsageError("PARAM " + Quoted(dottedParam) + " names no parameter");
    return ParameterPlace{parent, name, type, entry};
}

ComPtr<IXMLDOMNode> RequireParameter(CMQuery& query, const ParameterPlace& place) {
    return Require(query, place.parent.Parm(place.name),
                   "no parameter " + Quoted(place.name) + " in " + Escaped(place.parent.Text()) +
                       SeeWith("the parameters", "show", place.type, place.entry));
}

} // namespace cmquery
