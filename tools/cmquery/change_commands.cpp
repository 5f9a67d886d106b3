// set and clone: each makes one submission and lists its changes.
#include "collections.h"
#include "commands.h"
#include "dom_editing.h"
#include "escape.h"
#include "failure.h"
#include "lookup.h"
#include "secrets.h"
#include "settings_listing.h"
#include "text.h"

#include <devplatform/control.h>

namespace cmquery {

namespace {

struct Assignment {
    ParameterPlace place;
    std::u16string name;
    std::u16string value;
};

} // namespace

int RunSet(Session& session, const Invocation& inv, std::ostream& out) {
    RequireStorableNames(inv.operands, {"COLLECTION", "ENTRY"});
    const std::string type = CollectionType(inv.operands[0]);
    const std::string& entry = inv.operands[1];
    const std::vector<std::string> values = session.PairValues(inv, 2);
    std::unique_ptr<CMQuery> query = session.Open(type);
    // Every parameter is found before the first edit, so that a missing one
    // leaves the working document untouched.
    std::vector<Assignment> assignments;
    for (size_t i = 2; i < inv.operands.size(); i += 2) {
        ParameterPlace place = LocateParameter(*query, type, entry, inv.operands[i]);
        std::u16string name = ToWide(place.name);
        assignments.push_back({place, name, ToWide(values[(i - 2) / 2])});
    }
    for (const Assignment& a : assignments)
        query->UpdateParamValue(a.place.parent.Template(), a.place.parent.Args(), Wide(a.name),
                                Wide(a.value));
    session.Submit(*query);
    session.ReportChanges(out);
    return 0;
}

int RunClone(Session& session, const Invocation& inv, std::ostream& out) {
    RequireStorableNames(inv.operands, {"COLLECTION", "SOURCE", "NEW"});
    std::string type = CollectionType(inv.operands[0]);
    std::string source = inv.operands[1];
    const std::string& copy = inv.operands[2];
    std::unique_ptr<CMQuery> query = session.Open(type);
    ComPtr<IXMLDOMNode> original = RequireEntry(*query, &type, &source);
    RefuseExistingEntry(*query, type, copy, "NEW");
    // The library copies the first group of the source's name under one of
    // the collection's type at any depth, and an earlier entry may hold
    // such a pair. A submission merges into what is stored, so the entries
    // left out of it stay as they are; without those before it, the source
    // is that first group.
    RemoveSiblingsBefore(original.get());
    const std::u16string wideType = ToWide(type), wideSource = ToWide(source),
                         wideCopy = ToWide(copy);
    query->DuplicateConfigNode(Wide(wideType), Wide(wideSource), Wide(wideCopy));
    session.ReportChanges(out);
    // Answers carry secrets masked, and the device keeps a masked value only
    // for an entry that already has one: the copy gets none. A dry run made
    // no copy to tell of.
    if (devplatform::DryRunInEffect())
        return 0;
    session.AfterCommit([&] {
        for (const Row& row : Parameters(original.get()))
            if (IsSecretParameter(row.name))
                session.Note("the copy has no " + Escaped(row.name) +
                             " (secrets are not read back); set it with: " +
                             CommandLine("set", {inv.operands[0], copy, row.name, "-"}));
    });
    return 0;
}

} // namespace cmquery
