#include "lookup.h"

#include "failure.h"

namespace cmquery {

namespace {

ComPtr<IXMLDOMNode> Require(CMQuery& query, const NodePath& path, const std::string& missing) {
    ComPtr<IXMLDOMNode> node = path.Select(query);
    if (!node)
        throw ToolError(missing);
    return node;
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

} // namespace

ComPtr<IXMLDOMNode> RequireCollection(CMQuery& query, const std::string& type) {
    return Require(query, NodePath(type), "no characteristic " + Quoted(type) + " on the device");
}

ComPtr<IXMLDOMNode> RequireEntry(CMQuery& query, const std::string& type,
                                 const std::string& entry) {
    return Require(query, NodePath(type).Characteristic(entry),
                   "no entry " + Quoted(entry) + " in " + type);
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
        Require(query, next, "no characteristic " + Quoted(nested) + " in " + parent.Text());
        parent = next;
        start = dot + 1;
    }
    const std::string name = dottedParam.substr(start);
    if (name.empty())
        throw UsageError("PARAM " + Quoted(dottedParam) + " names no parameter");
    return ParameterPlace{parent, name};
}

ComPtr<IXMLDOMNode> RequireParameter(CMQuery& query, const ParameterPlace& place) {
    return Require(query, place.parent.Parm(place.name),
                   "no parameter " + Quoted(place.name) + " in " + place.parent.Text());
}

} // namespace cmquery
