// list, show, get and query: reads of one answered document.
#include "collections.h"
#include "commands.h"
#include "dom_reading.h"
#include "escape.h"
#include "failure.h"
#include "lookup.h"
#include "owners.h"
#include "secrets.h"
#include "settings_listing.h"
#include "text.h"
#include "xml_outline.h"

namespace cmquery {

namespace {

// Hits cannot overlap, so searching on from at + 1 misses none and counts none twice: "%s/%s" is
// found at 0 and 3, which gives 2.
size_t Placeholders(const std::string& queryTemplate) {
    size_t count = 0;
    for (size_t at = queryTemplate.find("%s"); at != std::string::npos;
         at = queryTemplate.find("%s", at + 1))
        ++count;
    return count;
}

// The library's word for an element where a value was wanted: with
// --attribute, an element that lacks that attribute.
const char kNoValue[] = "Unexpected parameter type";

// What the user can do about each way a query template can fail.
struct QueryFailure {
    const char* message; // the library's
    ExitStatus status;
    const char* lead;
};

// Matched by the whole message, so a text worded in any other way gets no advice and goes out as a
// plain library failure. The last row is met only without --attribute; QueryFailed answers that
// message itself when the option was given.
const QueryFailure kQueryFailures[] = {
    {"Query node does not exist", kExitNotFound,
     "TEMPLATE selects nothing; check the names and quotes in it and in the ARGs"},
    {"XPath query failed", kExitFailure,
     "TEMPLATE filled with the ARGs is no XPath expression; check its brackets and quotes"},
    {kNoValue, kExitFailure,
     "TEMPLATE selects an element, which has no value of its own; select an attribute "
     "(.../@value) or add --attribute NAME"},
};

// Returns the error for the caller to throw. LibraryFailure builds the text, and wrapping its
// what() anew lets a different exit status go with it.
ToolError QueryFailed(const CSimpleExcept& e, const Options& options) {
    const std::string message = WideToUtf8(e.m_pszMessage);
    // Has to come before the table: the row for the same message advises adding --attribute, which
    // this user has already done.
    if (options.hasAttribute && message == kNoValue)
        return NotFoundError(LibraryFailure(e, "the element TEMPLATE selects has no attribute \"" +
                                                   Escaped(options.attribute) +
                                                   "\"; check the NAME given to --attribute")
                                 .what());
    for (const QueryFailure& known : kQueryFailures)
        if (message == known.message)
            return ToolError(LibraryFailure(e, known.lead).what(), known.status);
    return LibraryFailure(e);
}

} // namespace

int RunList(Session& session, const Invocation& inv, std::ostream& out) {
    RequireStorableNames(inv.operands, {"COLLECTION"});
    std::string type = CollectionType(inv.operands[0]);
    std::unique_ptr<CMQuery> query = session.Open(type);
    // Rewrites type to the stored spelling, which is the one printed below.
    ComPtr<IXMLDOMNode> collection = RequireCollection(*query, &type);
    PrintEntryNames(out, type, EntryNames(collection.get()), session.form());
    return kExitSuccess;
}

int RunShow(Session& session, const Invocation& inv, std::ostream& out) {
    // Tells what was asked for, not how many entries there are: a collection holding a single
    // entry is still printed with its title.
    const bool oneEntry = inv.operands.size() == 2;
    RequireStorableNames(inv.operands, {"COLLECTION", "ENTRY"});
    std::string type = CollectionType(inv.operands[0]);
    std::unique_ptr<CMQuery> query = session.Open(type);
    std::string entry = oneEntry ? inv.operands[1] : std::string();
    ComPtr<IXMLDOMNode> node =
        oneEntry ? RequireEntry(*query, &type, &entry) : RequireCollection(*query, &type);
    // XML wins over the session's form, which is not looked at on this path.
    if (inv.options.xml) {
        XmlOutline outline;
        AppendSubtree(node.get(), 0, KeepAll, &outline);
        out << IndentedXml(outline);
    } else if (oneEntry)
        PrintSections(out, type, {Section{entry, Parameters(node.get())}}, true, session.form());
    else
        PrintSections(out, type, EntrySections(node.get()), false, session.form());
    return kExitSuccess;
}

int RunGet(Session& session, const Invocation& inv, std::ostream& out) {
    RequireStorableNames(inv.operands, {"COLLECTION", "ENTRY", "PARAM"});
    const std::string type = CollectionType(inv.operands[0]);
    std::unique_ptr<CMQuery> query = session.Open(type);
    // Checks the entry and the nested characteristics; the parm itself may still be missing, which
    // is why RequireParameter follows. From here on the names come from place, which holds the
    // stored spellings, not from the operands.
    const ParameterPlace place = LocateParameter(*query, type, inv.operands[1], inv.operands[2]);
    ComPtr<IXMLDOMNode> parm = RequireParameter(*query, place);
    std::string value;
    ReadAttribute(parm.get(), "value", &value);
    // The masking goes by the parm's own name, not its path. ShownPath selects again, so the query
    // must still be open here.
    PrintValue(out, place.type, place.entry, ShownPath(*query, place), Shown(place.name, value),
               session.form());
    return kExitSuccess;
}

int RunQuery(Session& session, const Invocation& inv, std::ostream& out) {
    // Needs at least TYPE and TEMPLATE, or the unsigned subtraction wraps. Two %s with three ARGs
    // stop here, before the store is opened.
    const size_t wanted = Placeholders(inv.operands[1]), given = inv.operands.size() - 2;
    if (wanted != given)
        throw UsageError("TEMPLATE has " + std::to_string(wanted) + " %s but " +
                         std::to_string(given) + " ARG" + (given == 1 ? "" : "s") +
                         " followed it; give one ARG for each %s");
    RequireStorableNames(inv.operands, {"TYPE"});
    std::unique_ptr<CMQuery> query = session.Open(CollectionType(inv.operands[0]));
    const std::u16string queryTemplate = ToWide(inv.operands[1]);
    std::vector<std::u16string> args;
    for (size_t i = 2; i < inv.operands.size(); ++i)
        args.push_back(ToWide(inv.operands[i]));
    // Filled only once args is complete: the list holds pointers into its strings, and a later
    // push_back could move them and leave the pointers dangling.
    std::list<const WCHAR*> argList;
    for (const std::u16string& arg : args)
        argList.push_back(Wide(arg));
    // Not const, because the library takes a plain WCHAR* for the name; without --attribute it is
    // not passed at all.
    std::u16string attribute = ToWide(inv.options.attribute);
    try {
        HeapPtr<WCHAR> value(
            inv.options.hasAttribute
                ? query->QueryParamStrValue(Wide(queryTemplate), argList,
                                            reinterpret_cast<WCHAR*>(&attribute[0]))
                : query->QueryParamStrValue(Wide(queryTemplate), argList));
        const std::string text = WideToUtf8(value.get());
        out << (session.form() == Form::Aligned ? Displayed(text) : Escaped(text)) << '\n';
    } catch (const CSimpleExcept& e) {
        throw QueryFailed(e, inv.options);
    }
    return kExitSuccess;
}

} // namespace cmquery
