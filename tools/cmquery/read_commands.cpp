// list, show, get and query: reads of one answered document.
#include "collections.h"
#include "commands.h"
#include "dom_reading.h"
#include "lookup.h"
#include "owners.h"
#include "secrets.h"
#include "settings_listing.h"
#include "text.h"

namespace cmquery {

int RunList(Session& session, const Invocation& inv, std::ostream& out) {
    const std::string type = CollectionType(inv.operands[0]);
    std::unique_ptr<CMQuery> query = session.Open(type);
    ComPtr<IXMLDOMNode> collection = RequireCollection(*query, type);
    for (const std::string& name : EntryNames(collection.get()))
        out << name << '\n';
    return 0;
}

int RunShow(Session& session, const Invocation& inv, std::ostream& out) {
    const std::string type = CollectionType(inv.operands[0]);
    const bool oneEntry = inv.operands.size() == 2;
    std::unique_ptr<CMQuery> query = session.Open(type);
    ComPtr<IXMLDOMNode> node =
        oneEntry ? RequireEntry(*query, type, inv.operands[1]) : RequireCollection(*query, type);
    if (inv.options.xml)
        out << NodeXml(node.get()) << '\n';
    else if (oneEntry)
        PrintRows(out, Parameters(node.get()), inv.options.terse);
    else
        PrintSections(out, EntrySections(node.get()), inv.options.terse);
    return 0;
}

int RunGet(Session& session, const Invocation& inv, std::ostream& out) {
    const std::string type = CollectionType(inv.operands[0]);
    std::unique_ptr<CMQuery> query = session.Open(type);
    const ParameterPlace place = LocateParameter(*query, type, inv.operands[1], inv.operands[2]);
    ComPtr<IXMLDOMNode> parm = RequireParameter(*query, place);
    std::string value;
    ReadAttribute(parm.get(), "value", &value);
    out << Shown(place.name, value) << '\n';
    return 0;
}

int RunQuery(Session& session, const Invocation& inv, std::ostream& out) {
    std::unique_ptr<CMQuery> query = session.Open(CollectionType(inv.operands[0]));
    const std::u16string queryTemplate = ToWide(inv.operands[1]);
    std::vector<std::u16string> args;
    for (size_t i = 2; i < inv.operands.size(); ++i)
        args.push_back(ToWide(inv.operands[i]));
    std::list<const WCHAR*> argList;
    for (const std::u16string& arg : args)
        argList.push_back(Wide(arg));
    std::u16string attribute = ToWide(inv.options.attribute);
    HeapPtr<WCHAR> value(inv.options.hasAttribute
                             ? query->QueryParamStrValue(Wide(queryTemplate), argList,
                                                         reinterpret_cast<WCHAR*>(&attribute[0]))
                             : query->QueryParamStrValue(Wide(queryTemplate), argList));
    out << WideToUtf8(value.get()) << '\n';
    return 0;
}

} // namespace cmquery
