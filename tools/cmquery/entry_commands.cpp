// add and delete: entries made and removed, in one submission each.
#include "collections.h"
#include "commands.h"
#include "dom_editing.h"
#include "failure.h"
#include "lookup.h"
#include "text.h"

namespace cmquery {

namespace {

// The collections the library has a delete operation for; the others get a
// "nocharacteristic" of the tool's own making.
struct LibraryDelete {
    const char* type;
    void (CMQuery::*mark)(const WCHAR*);
};

const LibraryDelete kLibraryDeletes[] = {
    {"CM_GPRSEntries", &CMQuery::DeleteGprsSetting},
    {"CM_ProxyEntries", &CMQuery::DeleteProxySetting},
};

void MarkDeleted(CMQuery& query, IXMLDOMNode* collection, const std::string& type,
                 const std::string& entry) {
    for (const LibraryDelete& d : kLibraryDeletes)
        if (type == d.type) {
            const std::u16string name = ToWide(entry);
            (query.*d.mark)(Wide(name));
            return;
        }
    AppendElement(collection, "nocharacteristic", "type", entry);
}

// The characteristic the groups name under the entry, made where missing.
void MakeGroups(CMQuery& query, const std::string& type, const std::string& entry,
                const std::vector<std::string>& groups) {
    std::vector<std::string> above;
    for (const std::string& group : groups) {
        const NodePath parent = GroupPath(type, entry, above);
        above.push_back(group);
        if (!GroupPath(type, entry, above).Select(query))
            AppendElement(parent.Select(query).get(), "characteristic", "type", group);
    }
}

} // namespace

int RunAdd(Session& session, const Invocation& inv, std::ostream& out) {
    RequireStorableNames(inv.operands, {"COLLECTION", "ENTRY"});
    std::string type = CollectionType(inv.operands[0]);
    const std::string& entry = inv.operands[1];
    // Every operand is read before the first edit, so that a bad one leaves
    // the working document untouched.
    const std::vector<std::string> given = session.PairValues(inv, 2);
    std::vector<Reading> readings;
    std::vector<std::u16string> names, values;
    for (size_t i = 2; i < inv.operands.size(); i += 2) {
        readings.push_back(NewReading(ParseParameterPath(inv.operands[i])));
        names.push_back(ToWide(readings.back().parm));
        values.push_back(ToWide(given[(i - 2) / 2]));
    }
    std::unique_ptr<CMQuery> query = session.Open(type);
    ComPtr<IXMLDOMNode> collection = RequireCollection(*query, &type);
    RefuseExistingEntry(*query, type, entry, "ENTRY");
    AppendElement(collection.get(), "characteristic", "type", entry);
    for (size_t i = 0; i < readings.size(); ++i) {
        MakeGroups(*query, type, entry, readings[i].groups);
        const NodePath parent = GroupPath(type, entry, readings[i].groups);
        query->UpdateParamValue(parent.Template(), parent.Args(), Wide(names[i]), Wide(values[i]));
    }
    session.Submit(*query);
    session.ReportChanges(out);
    return 0;
}

int RunDelete(Session& session, const Invocation& inv, std::ostream& out) {
    RequireStorableNames(inv.operands, {"COLLECTION"});
    std::vector<std::string> entries(inv.operands.begin() + 1, inv.operands.end());
    for (const std::string& entry : entries)
        RequireStorableName("ENTRY", entry);
    std::string type = CollectionType(inv.operands[0]);
    std::unique_ptr<CMQuery> query = session.Open(type);
    ComPtr<IXMLDOMNode> collection = RequireCollection(*query, &type);
    // Every entry must be there before the first mark: a missing one is
    // reported, and nothing is deleted.
    for (std::string& entry : entries)
        RequireEntry(*query, &type, &entry);
    for (const std::string& entry : entries)
        MarkDeleted(*query, collection.get(), type, entry);
    session.Submit(*query);
    session.ReportChanges(out);
    return 0;
}

} // namespace cmquery
