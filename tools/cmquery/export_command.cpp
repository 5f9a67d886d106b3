// export: settings as a provisioning document that apply takes back.
#include "collections.h"
#include "commands.h"
#include "dom_editing.h"
#include "escape.h"
#include "failure.h"
#include "help_columns.h"
#include "hresult_names.h"
#include "json.h"
#include "lookup.h"
#include "outline_json.h"
#include "secrets.h"
#include "text.h"
#include "xml_outline.h"

#include <devplatform/control.h>

#include <strings.h>

namespace cmquery {

namespace {

// The note on the passwords left out names this many of them.
const size_t kPasswordsNamed = 5;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Types are one type whatever their case, as the device compares them.
void AddType(const std::string& type, std::vector<std::string>* types) {
    for (const std::string& known : *types)
        if (strcasecmp(known.c_str(), type.c_str()) == 0)
            return;
    types->push_back(type);
}

// The top-level types the store holds besides the collections every device
// has; the store is only read for their names.
void AddStoredTypes(CMQuery& query, IXMLDOMDocument* document, std::vector<std::string>* types) {
    std::string stored;
    HRESULT hr = devplatform::ReadStoreXml(&stored);
    if (FAILED(hr))
        throw ToolError("cannot read the store for its characteristic types: " +
                        Escaped(devplatform::LastCfgError()) + " (" + DescribeHResult(hr) + ")");
    std::u16string wide;
    if (!Utf8ToWide(stored, &wide) || !LoadDocument(document, wide))
        throw ToolError("the store is not a provisioning document");
    for (const Element& child : ChildElements(RequireRoot(query).get())) {
        std::string type;
        if (child.name == "characteristic" && ReadAttribute(child.node.get(), "type", &type))
            AddType(type, types);
    }
}

// One document asking for every type at once: the answers are one
// reading of the store.
std::u16string QueryDocument(const std::vector<std::string>& types) {
    XmlOutline outline{{0, "wap-provisioningdoc", {}}};
    for (const std::string& type : types)
        outline.push_back({1, "characteristic-query", {{"type", type}}});
    return ToWide(IndentedXml(outline));
}

} // namespace

int RunExport(Session& session, const Invocation& inv, std::ostream& out) {
    std::vector<std::string> types;
    for (const std::string& word : inv.operands) {
        RequireStorableName("COLLECTION", word);
        AddType(CollectionType(word), &types);
    }
    const bool wholeStore = types.empty();
    if (wholeStore)
        types = CollectionTypes();
    std::unique_ptr<CMQuery> query = session.Open(types[0]);
    ComPtr<IXMLDOMDocument> document = WorkingDocument(*query);
    if (wholeStore)
        AddStoredTypes(*query, document.get(), &types);
    if (!LoadDocument(document.get(), QueryDocument(types)))
        throw ToolError("the query document did not parse");
    session.Submit(*query, "Failed to read the settings");

    // Passwords come masked: a masked one would read as a real value.
    std::vector<std::string> leftOut;
    auto keep = [&](const std::vector<std::string>& path, const std::string& name,
                    const std::vector<Attribute>& attributes) {
        for (const Attribute& a : attributes)
            if (name == "parm" && a.name == "name" && IsSecretParameter(a.value)) {
                std::string where;
                for (const std::string& type : path)
                    where += type + "/";
                leftOut.push_back(where + a.value);
                return false;
            }
        return true;
    };
    XmlOutline outline;
    AppendSubtree(RequireRoot(*query).get(), 0, keep, &outline);
    if (session.form() == Form::Json)
        out << JsonObject({{"characteristics", OutlineJson(outline)},
                           {"left_out", JsonArray(JsonStrings(leftOut))}})
            << '\n';
    else
        out << kDeclaration << IndentedXml(outline);
    if (!leftOut.empty()) {
        std::string list;
        for (size_t i = 0; i < leftOut.size() && i < kPasswordsNamed; ++i)
            AddWord(&list, ", ", Escaped(leftOut[i]));
        if (leftOut.size() > kPasswordsNamed)
            list += " and " + std::to_string(leftOut.size() - kPasswordsNamed) + " more";
        session.Note(std::to_string(leftOut.size()) +
                     (leftOut.size() == 1 ? " password was" : " passwords were") +
                     " left out (the device never gives them): " + list);
    }
    return 0;
}

} // namespace cmquery
